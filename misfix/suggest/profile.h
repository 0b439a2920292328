// A language profile: how people misspell one language, as tables that the
// suggestions' walk (walk.cpp) and the two-word splits (splits.h) read.  The
// costs that hold for any language written in letters (an edit, a letter
// doubled, two neighbours swapped) are costs.h's; what a profile holds is
// the language's own: which letters stand for one another (the keyboard's
// neighbours, the vowels, the sounds), which letters are most often left
// out, the words of one letter, and a word of one letter that never stands
// before a vowel.  A dictionary names the profile its suggestions are
// costed by (misfix/engine/dictionary.h).
//
// A profile is plain tables, worked out once: the walk copies from them
// into its own per-word tables before it starts, so no cell of the walk
// asks the profile anything.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace misfix {

inline constexpr int kProfileLetters = 26;  // the ASCII letters a to z

struct LanguageProfile {
  std::string_view name;
  // The cost of typing the letter [typed] for the letter [right], in
  // hundredths of an edit; 0 on the diagonal.
  std::array<std::array<std::uint8_t, kProfileLetters>, kProfileLetters> substitution{};
  // The cost of leaving out each letter of the right word (but one that
  // doubles the letter before it, which costs.h prices for every language).
  std::array<std::uint8_t, kProfileLetters> left_out{};
  // The words of a single letter, which the checker passes without a look at
  // the dictionary; only they may be one side of a two-word split.
  std::string_view one_letter_words;
  // A word of one letter that never stands before the letters that follow
  // it here ("a", never before a vowel, where "an" would stand); 0: none.
  char article = 0;
  std::string_view article_not_before;
};

// The profile of English, on a QWERTY keyboard.
const LanguageProfile& english_profile();

}  // namespace misfix
