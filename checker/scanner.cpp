#include "checker/scanner.h"

namespace telvarn {

namespace {

// The end-of-file test followed by its error check.  While an error is
// pending the test answers false, so an unchecked loop would never end.
inline bool text_ends(TextFile& f) {
  bool end = at_eof(f);
  check();
  return end;
}

inline unsigned char next_char(TextFile& f) {
  unsigned char c = read_char(f);
  check();
  return c;
}

}  // namespace

void next_word(TextFile& source, Word& word) {
  word.length = 0;

  // Find the first letter.  Every byte skipped is consumed; the end test
  // comes after each non-letter, never before the first read.
  unsigned char c = next_char(source);
  while (!letter_test(c)) {
    if (text_ends(source)) return;
    c = next_char(source);
  }

  // Extend the word.  The length is tested before every append, so the word
  // never grows past kMaxWordLength: fewer than 16 before a letter, fewer
  // than 15 before an apostrophe and the letter after it.  The word is built
  // in a local array: stores into it cannot touch the file's position, which
  // then stays in registers.
  char text[kMaxWordLength];
  std::size_t n = 0;
  text[n++] = char(c);
  for (;;) {
    c = next_char(source);
    if (letter_test(c)) {
      if (n >= kMaxWordLength) break;  // the letter that does not fit is lost
      text[n++] = char(c);
    } else if (c == kApostrophe) {
      if (text_ends(source)) break;  // a trailing apostrophe is lost
      unsigned char d = next_char(source);
      if (!letter_test(d) || n >= kMaxWordLength - 1) break;  // both lost
      text[n++] = char(kApostrophe);
      text[n++] = char(d);
    } else {
      break;  // the separator is consumed with the word
    }
    if (text_ends(source)) break;
  }
  for (std::size_t i = 0; i < n; ++i) word.text[i] = text[i];
  word.length = static_cast<unsigned char>(n);
}

}  // namespace telvarn
