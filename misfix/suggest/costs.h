// The costs of the suggestions' walk, in hundredths of an edit: how people
// misspell in any language written in letters.  What is a language's own
// (the keyboard's neighbours, the vowels, the sound pairs, the letters most
// often left out, the one-letter words, the "a"/"an" rule) is its profile's
// (profile.h); the walk (walk.cpp) and the two-word splits (splits.h) read
// both.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "misfix/suggest/lexicon.h"
#include "misfix/suggest/profile.h"

namespace misfix {

inline constexpr int kEdit = 100;
inline constexpr int kDoubledLetter = 45;   // a doubled letter typed once, or one typed twice
// A letter left out (the profile says which cost less); once one is, the
// letters next to it are often left out with it ("acomodation"), so a
// second one right after it costs less.  (The costs were tuned on
// codespell's pairs, never on the held-out set bench/suggest also scores.)
inline constexpr int kLeftOut = 50;
inline constexpr int kTypedInExcess = 75;
inline constexpr int kLeftOutAgain = 40;
inline constexpr int kSwap = 44;
// The least that a letter left out costs, however it is left out.
inline constexpr int kLeastLeftOut = 40;
static_assert(kLeastLeftOut <= kLeftOutAgain && kLeastLeftOut <= kDoubledLetter &&
                  kLeastLeftOut <= kLeftOut,
              "no letter left out costs less");            // two neighbours swapped
inline constexpr int kFirstLetter = 30;     // added to a change at the first letter
// A possessive or contraction offered for a word typed without apostrophe.
inline constexpr int kApostropheAdded = 30;
// A blank left out between two words: a run split into two words of the
// lexicon costs this, and five times the rarity cost of each (where a
// single word's counts twice), as a split
// must be of common words to be likely.  A split is likely only when its
// first word is one that joins others ("a lot", "in fact", "as well", "each
// other"), which the data marks as commoner than its commonest level; one
// whose joining word comes second costs more, one with none much more
// ("tennis player" comes when no single word is near).  A part may be a
// single letter only if it is one of the one-letter words, which the checker
// passes without a look at the dictionary (the profile's), and only the
// first ("a lot", never "airport a"); nor the profile's article before the
// letters it never comes before ("a" before a vowel, where "an" would stand).
inline constexpr int kBlankLeftOut = 50;
inline constexpr int kSplitRarityWeight = 5;
inline constexpr int kJoiningWordSecond = 40;
inline constexpr int kNoJoiningWord = 100;
inline constexpr std::uint8_t kJoiningWord = 10;  // a rarity below this
// A word of two letters is more often an abbreviation than a word typed
// against the next, unless it is a joining word.
inline constexpr int kShortPart = 50;

// The cost of typing `typed` for `right`: nothing for the same byte, a whole
// edit for any byte that is no ASCII letter (an apostrophe, UTF-8), else
// the profile's.
inline int substitution(const LanguageProfile& p, char right, char typed) {
  if (right == typed) return 0;
  if (!ascii_letter(right) || !ascii_letter(typed)) return kEdit;
  return p.substitution[right - 'a'][typed - 'a'];
}

// A letter typed that the right word lacks; `before` is the typed letter
// before it.
inline int insertion(char letter, char before) {
  if (letter == before) return kDoubledLetter;
  return kTypedInExcess;
}

// A rarer word must be this much nearer to come first, twice over.
inline constexpr int kRarityWeight = 2;

inline int rarity_cost(std::uint8_t rarity) {
  if (rarity == kUnknownRarity) return 30;
  if (rarity <= 10) return 0;
  if (rarity <= 20) return 4;
  if (rarity <= 35) return 9;
  if (rarity <= 40) return 13;
  if (rarity <= 50) return 20;
  if (rarity <= 60) return 26;
  return 30;
}

}  // namespace misfix
