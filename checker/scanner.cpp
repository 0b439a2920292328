#include "checker/scanner.h"

#include <array>

namespace telvarn {

namespace {

// Each byte's letter in a word: the lower-case letter for a letter of either
// case, 0 for every other byte.
constexpr std::array<unsigned char, 256> kFolded = [] {
  std::array<unsigned char, 256> t{};
  for (unsigned c = 0; c < 256; ++c) {
    unsigned char b = static_cast<unsigned char>(c);
    t[c] = letter_test(b) ? b : 0;
  }
  return t;
}();

// Bytes that one word can consume, and the byte after them that the end test
// looks at: 16 characters, what ends the word, with room to spare.  With this
// many bytes left in the buffer a word is taken without bounds checks.
constexpr std::ptrdiff_t kWordReach = 2 * kMaxWordLength + 4;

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

// Phase one in the buffer: after a non-letter `c`, the end test and the
// next read, until a letter comes or the buffer runs out.  False when the
// end test is true (a Ctrl-Z ahead, not consumed).
inline bool skip_in_buffer(Cursor& src, unsigned char& c) {
  const unsigned char* p = src.next;
  while (kFolded[c] == 0 && p < src.end) {
    if (*p == kCtrlZ) {
      src.next = p;
      return false;
    }
    c = *p++;
  }
  src.next = p;
  return true;
}

// The same steps as the loop in next_word, for a word that lies wholly in
// the buffer.  The end test after each step is folded into the next read: a
// Ctrl-Z read there ends the word like any separator, but is put back, since
// the test would have stopped in front of it.  The first read has no test
// before it, so a Ctrl-Z there is consumed.
inline void extend_in_buffer(Cursor& src, char* text, std::size_t& n) {
  const unsigned char* p = src.next;
  if (*p == kCtrlZ) {
    src.next = p + 1;
    return;
  }
  for (;;) {
    unsigned char ch = *p++;
    if (unsigned char letter = kFolded[ch]) {
      if (n >= kMaxWordLength) break;
      text[n++] = char(letter);
    } else if (ch == kApostrophe) {
      if (*p == kCtrlZ) break;
      unsigned char d = kFolded[*p++];
      if (d == 0 || n >= kMaxWordLength - 1) break;
      text[n++] = char(kApostrophe);
      text[n++] = char(d);
    } else {
      if (ch == kCtrlZ) --p;
      break;
    }
  }
  src.next = p;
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
    if (!skip_in_buffer(src, c)) {
      sync(src);
      return;
    }
    if (letter_test(c)) break;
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
  if (src.end - src.next >= kWordReach) {
    extend_in_buffer(src, text, n);
  } else {
    for (;;) {
      c = next_char(src);
      if (letter_test(c)) {
        if (n >= kMaxWordLength) break;  // the letter that does not fit is lost
        text[n++] = char(c);
      } else if (c == kApostrophe) {
        if (text_ends(src)) break;  // a trailing apostrophe is lost
        unsigned char d = next_char(src);
        if (!letter_test(d) || n >= kMaxWordLength - 1) break;  // both lost
        text[n++] = char(kApostrophe);
        text[n++] = char(d);
      } else {
        break;  // the separator is consumed with the word
      }
      if (text_ends(src)) break;
    }
  }
  sync(src);
  word.length = static_cast<unsigned char>(n);
}

}  // namespace telvarn
