// Suggestions: the words of the dictionaries nearest to a misspelled word,
// best first.
//
// Nearness is an edit distance weighted by how people misspell: a doubled
// letter typed once or a letter typed twice, two neighbours swapped, a vowel
// for another, a letter for a neighbour on the keyboard or one that sounds
// alike all cost less than an arbitrary change, and a change of the first
// letter costs more.  The dictionaries are held as a trie (lexicon.h), so that one walk
// finds every word within the limit while pruning each branch as soon as no
// word below it can come within it.  Where the dictionary ships how common
// each word is, a rarer word needs to be that much nearer.  The costs are
// costs.h's, with the language's own from the lexicon's profile (profile.h).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "misfix/suggest/lexicon.h"

namespace misfix {

// Suggestions, best first: words of the lexicon, or two of them with a
// blank between.
using Suggestions = std::vector<std::string>;

// Up to `limit` suggestions for `word` (folded), best first: the nearest
// words, and the run cut into two words where it is two typed without their
// blank; none when nothing is near enough.  The words are compared byte by
// byte, a byte of UTF-8 beyond ASCII costing a whole edit for any other; a
// word longer than the walk reaches gets none rather than suggestions for
// its start.  An entry of exactly 16 bytes may be a longer word cut short
// by an older dictionary, so it is never offered for a longer word.
Suggestions suggest(const Lexicon& lexicon, std::string_view word, std::size_t limit);

// The suggestions for each of `words`, worked out on every core when there
// are many: the words are independent and the lexicon is only read.
std::vector<Suggestions> suggest_all(const Lexicon& lexicon, const std::vector<std::string>& words,
                                     std::size_t limit);

}  // namespace misfix
