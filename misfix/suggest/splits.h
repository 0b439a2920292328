// Two-word corrections: a run typed without the blank between its two words
// ("alot"), cut into two words of the lexicon, scored on the scale of the
// single words that the walk finds.
#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

#include "misfix/suggest/lexicon.h"

namespace misfix {

// A candidate of two words: the run cut at `cut`, each side a word.
struct Split {
  std::size_t cut;
  int score;
};

// Every cut of the typed run into two words of the lexicon's own, with its
// score on the scale of the single words' scores.
std::vector<Split> splits_of(const Lexicon& lx, std::string_view word, std::size_t passed_length);

}  // namespace misfix
