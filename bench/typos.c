/* typos: makes a typo-rich text.  Copies standard input to standard output
 * line by line, and after each line writes COPIES misspelled copies of it
 * (default 5).  In a copy, each run of 3 or more letters gets 0, 1, 2 or 3
 * typos, each as likely; a typo is one of: swapping two neighbouring
 * letters, dropping a letter, doubling a letter.  The choices come from a fixed-seed
 * generator, so the same input always gives the same output.  Line ends are
 * written as they were read (a CR before the LF is kept).
 *
 *   typos [COPIES] < IN > OUT
 */
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

enum { kMaxLine = 1 << 16, kMaxTypos = 3 };

static uint64_t state = 0x5eed7e1a2b3c4d5eULL;

/* xorshift64* */
static uint32_t next_random(void) {
  state ^= state >> 12;
  state ^= state << 25;
  state ^= state >> 27;
  return (uint32_t)((state * 0x2545f4914f6cdd1dULL) >> 32);
}

static int is_letter(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

/* Applies one typo to the run w[0..*n), which has room for one more letter. */
static void misspell(char *w, size_t *n) {
  size_t at = next_random() % *n;
  switch (next_random() % 3) {
    case 0: { /* swap w[at] and its right neighbour (or left, at the end) */
      if (at + 1 == *n) --at;
      char c = w[at];
      w[at] = w[at + 1];
      w[at + 1] = c;
      break;
    }
    case 1: /* drop w[at] */
      memmove(w + at, w + at + 1, *n - at - 1);
      --*n;
      break;
    default: /* double w[at] */
      memmove(w + at + 1, w + at, *n - at);
      ++*n;
      break;
  }
}

/* Writes the letter run w[0..n) with 0 to kMaxTypos typos, each number of
 * typos as likely as the others; a run stays 2 letters or longer. */
static void write_run(const char *w, size_t n, FILE *out) {
  char run[kMaxLine + kMaxTypos];
  memcpy(run, w, n);
  if (n >= 3) {
    unsigned typos = next_random() % (kMaxTypos + 1);
    for (unsigned k = 0; k < typos && n >= 3; ++k) misspell(run, &n);
  }
  fwrite(run, 1, n, out);
}

static void write_copy(const char *line, size_t n, FILE *out) {
  size_t i = 0;
  while (i < n) {
    if (is_letter((unsigned char)line[i])) {
      size_t start = i;
      while (i < n && is_letter((unsigned char)line[i])) ++i;
      write_run(line + start, i - start, out);
    } else {
      fputc(line[i], out);
      ++i;
    }
  }
}

int main(int argc, char **argv) {
  int copies = argc > 1 ? atoi(argv[1]) : 5;
  static char line[kMaxLine];
  while (fgets(line, sizeof line, stdin) != NULL) {
    size_t n = strlen(line);
    size_t body = n;
    if (body > 0 && line[body - 1] == '\n') --body;
    if (body > 0 && line[body - 1] == '\r') --body;
    fwrite(line, 1, n, stdout);
    for (int k = 0; k < copies; ++k) {
      write_copy(line, body, stdout);
      fwrite(line + body, 1, n - body, stdout);
    }
  }
  return ferror(stdout) ? 1 : 0;
}
