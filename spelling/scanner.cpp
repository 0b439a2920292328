#include "spelling/scanner.h"

namespace telvarn {

namespace {

// The scanner reads straight from the file's buffer through a cursor held in
// registers; only when the buffer runs out does it go through the layer's
// own character read and end-of-file test, which refill it.  Both paths give
// the same bytes and the same answers.
struct Cursor {
  TextFile& file;
  const unsigned char* next;
  const unsigned char* end;
};

inline void sync(Cursor& c) { c.file.pos = std::size_t(c.next - c.file.buffer); }

inline void reload(Cursor& c) {
  c.next = c.file.buffer + c.file.pos;
  c.end = c.file.buffer + c.file.count;
}

// The end-of-file test followed by its error check.  While an error is
// pending the test answers false, so an unchecked loop would never end.
bool text_ends_slowly(Cursor& c) {
  sync(c);
  bool end = at_eof(c.file);
  check();
  reload(c);
  return end;
}

unsigned char next_char_slowly(Cursor& c) {
  sync(c);
  unsigned char ch = read_char(c.file);
  check();
  reload(c);
  return ch;
}

inline bool text_ends(Cursor& c) {
  if (c.next < c.end) return *c.next == kCtrlZ;
  return text_ends_slowly(c);
}

inline unsigned char next_char(Cursor& c) {
  if (c.next < c.end) return *c.next++;
  return next_char_slowly(c);
}

}  // namespace

void next_word_by_steps(TextFile& source, Word& word) {
  word.length = 0;
  Cursor src{source, nullptr, nullptr};
  reload(src);

  // Find the first letter.  Every byte skipped is consumed; the end test
  // comes after each non-letter, never before the first read.
  unsigned char c = next_char(src);
  for (;;) {
    if (fold_if_letter(c)) break;
    if (text_ends(src)) {
      sync(src);
      return;
    }
    c = next_char(src);
  }

  // Extend the word.  The length is tested before every append, so the word
  // never grows past kMaxWordLength: fewer than 16 before a letter, fewer
  // than 15 before an apostrophe and the letter after it.
  char* text = word.text;
  std::size_t n = 0;
  text[n++] = char(c);
  for (;;) {
    c = next_char(src);
    if (fold_if_letter(c)) {
      if (n >= kMaxWordLength) break;  // the letter that does not fit is lost
      text[n++] = char(c);
    } else if (c == kApostrophe) {
      if (text_ends(src)) break;  // a trailing apostrophe is lost
      unsigned char d = next_char(src);
      if (!fold_if_letter(d) || n >= kMaxWordLength - 1) break;  // both lost
      text[n++] = char(kApostrophe);
      text[n++] = char(d);
    } else {
      break;  // the separator is consumed with the word
    }
    if (text_ends(src)) break;
  }
  sync(src);
  word.length = static_cast<unsigned char>(n);
}

}  // namespace telvarn
