// Suggestions: the words of the dictionaries nearest to a misspelled word,
// best first.
//
// Nearness is an edit distance weighted by how people misspell: a doubled
// letter typed once or a letter typed twice, two neighbours swapped, a vowel
// for another, a letter for a neighbour on the keyboard or one that sounds
// alike all cost less than an arbitrary change, and a change of the first
// letter costs more.  The dictionaries are held as a trie, so that one walk
// finds every word within the limit while pruning each branch as soon as no
// word below it can come within it.  Where the dictionary ships how common
// each word is, a rarer word needs to be that much nearer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace misfix {

// How common a word is, from 0 (among the most common) up; kUnknownRarity
// where no data says.
inline constexpr std::uint8_t kUnknownRarity = 255;

struct TrieNode {
  std::uint32_t first_child = 0;
  std::int32_t word = -1;        // the word that ends here, by index
  std::uint32_t letters_below = 0;  // the letters of the words below, a bit each (26: ', 27: UTF-8)
  std::uint8_t child_count = 0;
  char letter = 0;
};

struct Lexicon {
  std::vector<std::string> words;      // unique, in byte order once finished
  std::vector<std::uint8_t> rarity;    // by word
  bool has_rarity = false;
  std::vector<TrieNode> nodes;         // node 0 is the root
};

// Adds the entries of a word list (its bytes) that are words in their
// folded form (misfix/words.h): letters of any script, with single
// apostrophes between letters.
void add_word_list(Lexicon& lexicon, const std::string& list);

// Builds the trie; no word is added after it.
void finish_lexicon(Lexicon& lexicon);

// Takes how common each word is from the data file beside the dictionary:
// lines "WORD LEVEL", LEVEL a number, a smaller one for a more common word.
// Returns the number of lines used.
std::size_t add_rarity(Lexicon& lexicon, const std::string& data);

// Up to `limit` words nearest to `word` (folded), best first; none when
// nothing is near enough.  The words are compared byte by byte, a byte of
// UTF-8 beyond ASCII costing a whole edit for any other; a word longer than
// the walk reaches gets none rather than suggestions for its start.  An
// entry of exactly 16 bytes may be a longer word cut short by an older
// dictionary, so it is never offered for a longer word.
std::vector<std::string_view> suggest(const Lexicon& lexicon, std::string_view word,
                                      std::size_t limit);

// The suggestions for each of `words`, worked out on every core when there
// are many: the words are independent and the lexicon is only read.
std::vector<std::vector<std::string_view>> suggest_all(const Lexicon& lexicon,
                                                       const std::vector<std::string>& words,
                                                       std::size_t limit);

// `suggestion` in the case pattern of the occurrence `written`: all upper
// case for a word written in capitals, a capital first letter for a word
// written with one; otherwise as it is.  Capitals of every script count,
// so "CAFÉ" and "Café" give their pattern to "café".
std::string with_case_of(std::string_view written, std::string_view suggestion);

// True when `text` holds a capital letter of any script.
bool holds_capital(std::string_view text);

}  // namespace misfix
