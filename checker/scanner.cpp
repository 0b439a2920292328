#include "checker/scanner.h"

#include <array>
#include <bit>
#include <cstdint>
#include <cstring>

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

// Eight bytes at a time: the bytes as one number, the first byte lowest, and
// masks with the high bit of each byte that passes a test.  Only used where
// memory order is that order (little-endian).
constexpr bool kEightAtATime = std::endian::native == std::endian::little;
constexpr std::uint64_t kOnes = 0x0101010101010101u;
constexpr std::uint64_t kHighBits = 0x8080808080808080u;

inline std::uint64_t load_eight(const unsigned char* p) {
  std::uint64_t v;
  std::memcpy(&v, p, 8);
  return v;
}

// The ASCII letters, either case.  Each byte is folded and its high bit
// cleared first, so no sum carries into the next byte.
inline std::uint64_t letter_bits(std::uint64_t x) {
  std::uint64_t folded = (x & ~kHighBits) | (0x20 * kOnes);
  std::uint64_t from_a = folded + (0x80 - 'a') * kOnes;
  std::uint64_t past_z = folded + (0x80 - 'z' - 1) * kOnes;
  return from_a & ~past_z & ~x & kHighBits;
}

// The bytes equal to Ctrl-Z; exact up to the first one, which is all that
// is asked of it.
inline std::uint64_t ctrl_z_bits(std::uint64_t x) {
  std::uint64_t v = x ^ (kCtrlZ * kOnes);
  return (v - kOnes) & ~v & kHighBits;
}

// Keeps the first n bytes (n from 0 to 8).
inline std::uint64_t first_bytes(std::uint64_t x, std::size_t n) {
  return n >= 8 ? x : x & ((std::uint64_t{1} << (8 * n)) - 1);
}

// Phase one in the buffer: after a non-letter `c`, the end test and the
// next read, until a letter comes or the buffer runs out.  False when the
// end test is true (a Ctrl-Z ahead, not consumed).
inline bool skip_in_buffer(Cursor& src, unsigned char& c) {
  const unsigned char* p = src.next;
  while (kFolded[c] == 0 && p < src.end) {
    if (kEightAtATime && src.end - p >= 8) {
      std::uint64_t x = load_eight(p);
      std::uint64_t stop = letter_bits(x) | ctrl_z_bits(x);
      if (stop == 0) {  // eight separators, all consumed
        p += 8;
        c = p[-1];
        continue;
      }
      p += std::countr_zero(stop) / 8;
    }
    if (*p == kCtrlZ) {
      src.next = p;
      return false;
    }
    c = *p++;
  }
  src.next = p;
  return true;
}

// A word of letters only, its first letter just read, at least 17 bytes
// from its start in the buffer: found eight bytes at a time.  What ends it
// is consumed as the steps of next_word would, a Ctrl-Z only right after a
// one-letter word (the read made there has no end test before it).  False,
// with nothing consumed, when an apostrophe ends the run of letters: the
// steps one by one handle that.
inline bool take_letters(Cursor& src, Word& word) {
  if constexpr (!kEightAtATime) return false;
  const unsigned char* start = src.next - 1;
  std::uint64_t low = load_eight(start);
  std::uint64_t high = load_eight(start + 8);
  std::uint64_t low_letters = letter_bits(low);
  std::size_t n = std::size_t(std::countr_zero(~low_letters & kHighBits)) / 8;
  if (n == 8) n += std::size_t(std::countr_zero(~letter_bits(high) & kHighBits)) / 8;
  unsigned char ends = start[n];
  if (ends == kApostrophe) return false;
  low = first_bytes(low | (0x20 * kOnes), n);
  high = n > 8 ? first_bytes(high | (0x20 * kOnes), n - 8) : 0;
  std::memcpy(word.text, &low, 8);
  std::memcpy(word.text + 8, &high, 8);
  word.length = static_cast<unsigned char>(n);
  src.next = start + n + (ends == kCtrlZ && n > 1 ? 0 : 1);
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

void next_word(TextFile& source, Word& word) {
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
  if (src.end - src.next >= kWordReach && take_letters(src, word)) {
    sync(src);
    return;
  }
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
