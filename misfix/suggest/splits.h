// Two-word corrections: a run typed without the blank between its two words
// ("alot"), cut into two words of the lexicon, scored on the scale of the
// single words that the walk finds.  Defined here, inline, for the walk's
// one file to see whole: looked up at every cut, a word's splits cost a
// call each when they stand apart.
#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

#include "misfix/suggest/costs.h"
#include "misfix/suggest/lexicon.h"

namespace misfix {

// A candidate of two words: the run cut at `cut`, each side a word.
struct Split {
  std::size_t cut;
  int score;
};

// Whether `part`, one side of a cut, may stand as a word of its own; what
// it adds to the cut's score, and whether it is a joining word.
inline bool part_cost(const Lexicon& lx, std::string_view part, std::size_t passed_length,
                      int* cost, bool* joining) {
  if (part.size() == 1) {
    *cost = 0;
    *joining = true;
    return lx.profile->one_letter_words.find(part[0]) != std::string_view::npos;
  }
  std::size_t at = find_word(lx, part);
  if (at == std::string_view::npos || part.size() == passed_length) return false;
  std::uint8_t r = lx.has_rarity ? lx.rarity[at] : kUnknownRarity;
  *joining = r < kJoiningWord;
  *cost = (lx.has_rarity ? kSplitRarityWeight * rarity_cost(r) : 0) +
          (part.size() == 2 && !*joining ? kShortPart : 0);
  return true;
}

// Every cut of the typed run into two words of the lexicon's own, with its
// score on the scale of the single words' scores.
inline std::vector<Split> splits_of(const Lexicon& lx, std::string_view word,
                                    std::size_t passed_length) {
  std::vector<Split> out;
  const LanguageProfile& profile = *lx.profile;
  for (std::size_t cut = 1; cut < word.size(); ++cut) {
    if (cut == word.size() - 1) break;  // a single letter only first
    if (cut == 1 && profile.article != 0 && word[0] == profile.article &&
        profile.article_not_before.find(word[1]) != std::string_view::npos)
      continue;
    int left = 0, right = 0;
    bool left_joins = false, right_joins = false;
    if (!part_cost(lx, word.substr(0, cut), passed_length, &left, &left_joins) ||
        !part_cost(lx, word.substr(cut), passed_length, &right, &right_joins))
      continue;
    int score = kBlankLeftOut + left + right;
    if (!left_joins) score += right_joins ? kJoiningWordSecond : kNoJoiningWord;
    out.push_back({cut, score});
  }
  return out;
}

}  // namespace misfix
