/* wordcount: the floor for the checker's scan.  Reads a file with large
 * reads and counts its words of 2 or more characters, cut the way the
 * checker cuts them: ASCII letters (either case), single apostrophes between
 * letters, at most 16 characters; a letter that does not fit is lost, and so
 * is an apostrophe together with the byte after it when they end a word.
 * Every other byte is a separator.  Prints the count.
 *
 *   wordcount FILE
 */
#include "benchfile.h"

enum { kMaxWord = 16, kBufferSize = 1 << 20 };
enum { kSeparator, kLetter, kApostrophe };
enum { kOutside, kInWord, kAfterApostrophe };

static unsigned char buffer[kBufferSize];

int main(int argc, char **argv) {
  unsigned char cls[256] = {0};
  for (int c = 'a'; c <= 'z'; ++c) cls[c] = kLetter;
  for (int c = 'A'; c <= 'Z'; ++c) cls[c] = kLetter;
  cls['\''] = kApostrophe;

  int fd = open_argument(argc, argv, "wordcount");

  long long words = 0;
  int state = kOutside;
  int length = 0;
  for (;;) {
    size_t got = read_block(fd, buffer, sizeof buffer, argv[1]);
    if (got == 0) break;
    const unsigned char *p = buffer;
    const unsigned char *end = buffer + got;
    while (p < end) {
      if (state == kOutside) {
        while (p < end && cls[*p] != kLetter) ++p;
        if (p == end) break;
        ++p;
        state = kInWord;
        length = 1;
      } else if (state == kInWord) {
        /* take letters while the word has room for them */
        const unsigned char *limit = end - p > kMaxWord - length ? p + (kMaxWord - length) : end;
        const unsigned char *q = p;
        while (q < limit && cls[*q] == kLetter) ++q;
        length += (int)(q - p);
        p = q;
        if (p == end) break;
        int k = cls[*p++];
        if (k == kApostrophe) {
          state = kAfterApostrophe;
        } else {
          /* a separator, or a letter that does not fit and is lost */
          words += length >= 2;
          state = kOutside;
        }
      } else {
        /* after an apostrophe: this byte is consumed either way */
        if (cls[*p++] == kLetter && length < kMaxWord - 1) {
          length += 2;
          state = kInWord;
        } else {
          words += length >= 2;
          state = kOutside;
        }
      }
    }
  }
  if (state != kOutside) words += length >= 2;
  close(fd);
  printf("%lld\n", words);
  return 0;
}
