// The costs of the suggestions' walk, in hundredths of an edit: how people
// misspell English.  The keyboard's neighbours, the vowels, the sound pairs,
// the one-letter words and the "a"/"an" rule are the English profile; the
// walk (walk.cpp) and the two-word splits (splits.h) read them.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "misfix/suggest/lexicon.h"

namespace misfix {

inline constexpr int kEdit = 100;
inline constexpr int kDoubledLetter = 45;   // a doubled letter typed once, or one typed twice
// A letter left out is the most common slip, a vowel above all; once one
// is, the letters next to it are often left out with it ("acomodation"), so
// a second one right after it costs less.  (The costs were tuned on
// codespell's pairs, never on the held-out set bench/suggest also scores.)
inline constexpr int kLeftOutE = 45;
inline constexpr int kLeftOutVowel = 45;
inline constexpr int kLeftOut = 50;
inline constexpr int kTypedInExcess = 75;
inline constexpr int kLeftOutAgain = 40;
inline constexpr int kSwap = 44;
// The least that a letter left out costs, however it is left out.
inline constexpr int kLeastLeftOut = 40;
static_assert(kLeastLeftOut <= kLeftOutAgain && kLeastLeftOut <= kDoubledLetter &&
                  kLeastLeftOut <= kLeftOutE && kLeastLeftOut <= kLeftOutVowel &&
                  kLeastLeftOut <= kLeftOut,
              "no letter left out costs less");            // two neighbours swapped
inline constexpr int kVowelForVowel = 50;
inline constexpr int kSoundAlike = 70;
inline constexpr int kKeyNeighbour = 80;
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
// passes without a look at the dictionary, and only the first ("a lot",
// never "airport a"); "a" never before a vowel, where "an" would stand.
inline constexpr int kBlankLeftOut = 50;
inline constexpr int kSplitRarityWeight = 5;
inline constexpr int kJoiningWordSecond = 40;
inline constexpr int kNoJoiningWord = 100;
inline constexpr std::uint8_t kJoiningWord = 10;  // a rarity below this
inline constexpr std::string_view kOneLetterWords = "ai";
// A word of two letters is more often an abbreviation than a word typed
// against the next, unless it is a joining word.
inline constexpr int kShortPart = 50;

// Letters next to each other on a QWERTY keyboard.
inline constexpr std::array<const char*, 26> kNeighbours = {
    "qwsz",  "vghn", "xdfv", "serfcx", "wsdr",  "drtgvc", "ftyhbv", "gyujnb", "ujko",
    "huikmn", "jiolm", "kop",  "njk",   "bhjm",  "iklp",   "ol",     "wa",     "edft",
    "awedxz", "rfgy", "yhji", "cfgb",  "qase",  "zsdc",   "tghu",   "asx"};

// Pairs that stand for one another in spelling by sound.
inline constexpr std::array<const char*, 12> kSoundPairs = {"cs", "ck", "kq", "sz", "iy", "gj",
                                                     "fv", "mn", "td", "bp", "cq", "xz"};

inline constexpr std::array<std::array<std::uint8_t, 26>, 26> kSubstitution = [] {
  std::array<std::array<std::uint8_t, 26>, 26> t{};
  for (int a = 0; a < 26; ++a)
    for (int b = 0; b < 26; ++b) t[a][b] = a == b ? 0 : kEdit;
  auto lower = [&](char a, char b, int cost) {
    int x = a - 'a', y = b - 'a';
    if (t[x][y] > cost) t[x][y] = t[y][x] = std::uint8_t(cost);
  };
  for (int a = 0; a < 26; ++a)
    for (const char* p = kNeighbours[a]; *p != 0; ++p) lower(char('a' + a), *p, kKeyNeighbour);
  for (const char* pair : kSoundPairs) lower(pair[0], pair[1], kSoundAlike);
  const char* vowels = "aeiouy";
  for (const char* p = vowels; *p != 0; ++p)
    for (const char* q = vowels; *q != 0; ++q)
      if (*p != *q) lower(*p, *q, kVowelForVowel);
  return t;
}();

inline int substitution(char right, char typed) {
  if (right == typed) return 0;
  if (!ascii_letter(right) || !ascii_letter(typed)) return kEdit;  // an apostrophe, or UTF-8
  return kSubstitution[right - 'a'][typed - 'a'];
}

// A letter of the right word that the typed word lacks; `before` is the
// letter before it in the right word.
inline int omission(char letter, char before) {
  if (letter == before) return kDoubledLetter;
  if (letter == 'e') return kLeftOutE;
  if (letter == 'a' || letter == 'i' || letter == 'o' || letter == 'u') return kLeftOutVowel;
  return kLeftOut;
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

// The vowels before which "an" stands, never "a".
inline bool is_vowel(char c) { return c == 'a' || c == 'e' || c == 'i' || c == 'o' || c == 'u'; }

}  // namespace misfix
