// The word scanner: cuts a text file into words.
//
// A word is a run of ASCII letters folded to lower case, with single
// apostrophes allowed between two letters, at most 16 characters long.  Every
// other byte, 0x80-0xFF included, separates words.  What ends a word is
// consumed with it: the separator, a letter that did not fit, or an
// apostrophe together with the byte after it.
#pragma once

#include <cstdint>
#include <cstring>

#include "common/textfile.h"
#include "common/wordwise.h"
#include "spelling/wordlength.h"

namespace telvarn {

// Shorter words are neither counted nor looked up.
inline constexpr std::size_t kShortestCountedWord = 2;

using Word = FixedString<kMaxWordLength>;

inline constexpr unsigned char kApostrophe = 0x27;

// True for an ASCII letter, which it folds to lower case in place: the
// scanner reads and folds each byte in one step.
constexpr bool fold_if_letter(unsigned char& c) {
  if (c >= 'a' && c <= 'z') return true;
  if (c >= 'A' && c <= 'Z') {
    c = static_cast<unsigned char>(c + 0x20);
    return true;
  }
  return false;
}

// The steps of next_word one byte at a time, through the layer's character
// read and end-of-file test where the buffer runs out.
void next_word_by_steps(TextFile& source, Word& word);

namespace scan_detail {

using namespace wordwise;

// The ASCII letters, either case, among the eight bytes of `x`.  Each byte is
// folded and its high bit cleared first, so no sum carries into the next byte.
inline std::uint64_t letter_bits(std::uint64_t x) {
  std::uint64_t folded = (x & ~kHighBits) | (0x20 * kOnes);
  std::uint64_t from_a = folded + (0x80 - 'a') * kOnes;
  std::uint64_t past_z = folded + (0x80 - 'z' - 1) * kOnes;
  return from_a & ~past_z & ~x & kHighBits;
}

// Bytes that must be in the buffer from the word's first letter: its 16
// characters, what ends it, and room to spare.
inline constexpr std::size_t kWordWindow = 24;

// The usual word: letters only, lying with the separators before it well
// inside the buffer, found eight bytes at a time.  It is consumed exactly as
// the steps would consume it: the byte after a 16-letter word, the byte that
// ends a shorter one unless that is a Ctrl-Z (the end test stops in front of
// it), except after a one-letter word, whose ending byte is read with no end
// test before it.  False, with nothing consumed, when the steps must do it:
// near the end of the buffer, or when an apostrophe ends the letters.
inline bool take_word_in_buffer(TextFile& f, Word& word) {
  if (!kWordwise || f.count - f.pos < 2 * kWordWindow) return false;
  const unsigned char* p = f.buffer + f.pos;
  const unsigned char* limit = f.buffer + f.count - kWordWindow;
  const unsigned char* start = p;
  if (letter_bits(*p) == 0) {
    // The first byte is read with no end test; from the next one on, the
    // end test comes before each read.
    const unsigned char* q = p + 1;
    for (;;) {
      if (q >= limit) return false;
      std::uint64_t x = load8(q);
      if (std::uint64_t stop = letter_bits(x) | byte_bits(x, kCtrlZ)) {
        q += first_hit(stop);
        break;
      }
      q += 8;
    }
    if (q >= limit) return false;
    if (*q == kCtrlZ) {  // the text ends before a letter
      f.pos = std::size_t(q - f.buffer);
      word.length = 0;
      return true;
    }
    start = q;
  }
  std::uint64_t low = load8(start);
  std::uint64_t high = load8(start + 8);
  // The first byte that is no letter; a mask with none gives 8.
  std::size_t n = first_hit(~letter_bits(low) & kHighBits);
  if (n == 8) n += first_hit(~letter_bits(high) & kHighBits);
  unsigned char ends = start[n];
  if (ends == kApostrophe) return false;
  low = first_bytes(low | (0x20 * kOnes), n);
  high = n > 8 ? first_bytes(high | (0x20 * kOnes), n - 8) : 0;
  std::memcpy(word.text, &low, 8);
  std::memcpy(word.text + 8, &high, 8);
  word.length = static_cast<unsigned char>(n);
  f.pos = std::size_t(start + n + (ends == kCtrlZ && n > 1 ? 0 : 1) - f.buffer);
  return true;
}

}  // namespace scan_detail

// Sets `word` to the next word of `source`, or to the empty word when the end
// of the text comes before a letter.  A failing read ends the run through the
// error check.
inline void next_word(TextFile& source, Word& word) {
  if (!scan_detail::take_word_in_buffer(source, word)) next_word_by_steps(source, word);
}

}  // namespace telvarn
