// The word scanner: cuts a text file into words.
//
// A word is a run of ASCII letters folded to lower case, with single
// apostrophes allowed between two letters, at most 16 characters long.  Every
// other byte, 0x80-0xFF included, separates words.  What ends a word is
// consumed with it: the separator, a letter that did not fit, or an
// apostrophe together with the byte after it.
#pragma once

#include "common/textfile.h"

namespace telvarn {

inline constexpr std::size_t kMaxWordLength = 16;

using Word = FixedString<kMaxWordLength>;

inline constexpr unsigned char kApostrophe = 0x27;

// True for an ASCII letter; an upper-case letter is folded in place.
constexpr bool letter_test(unsigned char& c) {
  if (c >= 'a' && c <= 'z') return true;
  if (c >= 'A' && c <= 'Z') {
    c = static_cast<unsigned char>(c + 0x20);
    return true;
  }
  return false;
}

// Sets `word` to the next word of `source`, or to the empty word when the end
// of the text comes before a letter.  A failing read ends the run through the
// error check.
void next_word(TextFile& source, Word& word);

}  // namespace telvarn
