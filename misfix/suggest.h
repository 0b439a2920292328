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
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/platform.h"

namespace misfix {

// How common a word is, from 0 (among the most common) up; kUnknownRarity
// where no data says.
inline constexpr std::uint8_t kUnknownRarity = 255;

// A node of the trie, as an index file holds it: 16 bytes, little-endian.
struct TrieNode {
  std::uint32_t first_child = 0;     // the children follow their parent
  std::int32_t word = -1;            // the word that ends here, by index
  std::uint32_t letters_below = 0;   // the letters of the words below, a bit each (26: ', 27: UTF-8)
  std::uint16_t child_count = 0;
  char letter = 0;
  std::uint8_t shortest_below = 0;   // the fewest letters to the end of a word below (255: or more)
};
static_assert(sizeof(TrieNode) == 16, "an index file holds the nodes as they are");

// An index file's bytes, read whole into a block of the run's own, for as
// long as a lexicon views them.
struct IndexCopy {
  unsigned char* data = nullptr;
  std::size_t size = 0;
  IndexCopy() = default;
  IndexCopy(IndexCopy&& other) noexcept : data(other.data), size(other.size) {
    other.data = nullptr;
    other.size = 0;
  }
  IndexCopy& operator=(IndexCopy&& other) noexcept {
    std::swap(data, other.data);
    std::swap(size, other.size);
    return *this;
  }
  IndexCopy(const IndexCopy&) = delete;
  IndexCopy& operator=(const IndexCopy&) = delete;
  ~IndexCopy() { telvarn::plat_release(data, size); }
};

// The words and their trie.  What the walk reads are the views: into the
// vectors built here, or into the bytes of an index file read whole
// (misfix/suggest_index.h).
// A lexicon is moved, never copied, as its views point into what it holds.
struct Lexicon {
  std::vector<std::string> words;  // the words added, until finish_lexicon

  std::span<const TrieNode> nodes;            // node 0 is the root
  std::span<const std::uint32_t> word_starts;  // word i: text[starts[i], starts[i + 1])
  std::span<const char> text;                 // the words, in byte order, one after another
  std::span<const std::uint8_t> rarity;       // by word
  bool has_rarity = false;

  std::vector<TrieNode> built_nodes;
  std::vector<std::uint32_t> built_starts;
  std::vector<char> built_text;
  std::vector<std::uint8_t> built_rarity;
  IndexCopy index_copy;

  // The words of the further lists that this lexicon lacks, searched
  // beside it; none when there are none.
  std::unique_ptr<Lexicon> further;

  Lexicon() = default;
  Lexicon(Lexicon&&) = default;
  Lexicon& operator=(Lexicon&&) = default;
  Lexicon(const Lexicon&) = delete;
  Lexicon& operator=(const Lexicon&) = delete;
};

// Suggestions, best first: words of the lexicon, or two of them with a
// blank between.
using Suggestions = std::vector<std::string>;

// The number of words of a finished lexicon, and one of them.
inline std::size_t word_count(const Lexicon& lx) {
  return lx.word_starts.empty() ? 0 : lx.word_starts.size() - 1;
}
inline std::string_view word_at(const Lexicon& lx, std::size_t i) {
  return {lx.text.data() + lx.word_starts[i], lx.word_starts[i + 1] - lx.word_starts[i]};
}

// Adds the entries of a word list (its bytes) that are words in their
// folded form (misfix/words.h): letters of any script, with single
// apostrophes between letters.
void add_word_list(Lexicon& lexicon, const std::string& list);

// Builds the trie; no word is added after it.
void finish_lexicon(Lexicon& lexicon);

// The words of a further list (the personal dictionary and the -p lists
// merged) that the finished lexicon lacks, searched beside its own; each
// takes the rarity that the lexicon gives it, if any.
void add_further_words(Lexicon& lexicon, const std::string& list);

// Takes how common each word is from the data file beside the dictionary:
// lines "WORD LEVEL", LEVEL a number, a smaller one for a more common word.
// Returns the number of lines used.
std::size_t add_rarity(Lexicon& lexicon, const std::string& data);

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

// `suggestion` in the case pattern of the occurrence `written`: all upper
// case for a word written in capitals, a capital first letter for a word
// written with one; otherwise as it is.  Capitals of every script count,
// so "CAFÉ" and "Café" give their pattern to "café".
std::string with_case_of(std::string_view written, std::string_view suggestion);

// True when `text` holds a capital letter of any script.
bool holds_capital(std::string_view text);

}  // namespace misfix
