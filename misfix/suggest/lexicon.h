// The lexicon that suggestions are looked for in: the dictionaries' words
// in byte order, held as a trie so that one walk (walk.cpp) finds every word
// within its limit while pruning each branch as soon as no word below it
// can come within it; with how common each word is, where the dictionary
// ships that.  Built from the word lists, or mapped from the index kept in
// the user's cache (index.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/byteorder.h"
#include "common/platform.h"
#include "misfix/suggest/profile.h"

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
// (index.h).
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

  // How the suggestions are costed: the profile of the dictionary's
  // language, which the dictionary names when the lexicon is made of it.
  const LanguageProfile* profile = &english_profile();

  Lexicon() = default;
  Lexicon(Lexicon&&) = default;
  Lexicon& operator=(Lexicon&&) = default;
  Lexicon(const Lexicon&) = delete;
  Lexicon& operator=(const Lexicon&) = delete;
};

// The number of words of a finished lexicon, and one of them.
inline std::size_t word_count(const Lexicon& lx) {
  return lx.word_starts.empty() ? 0 : lx.word_starts.size() - 1;
}
inline std::string_view word_at(const Lexicon& lx, std::size_t i) {
  return {lx.text.data() + lx.word_starts[i], lx.word_starts[i + 1] - lx.word_starts[i]};
}

// Adds the entries of a word list (its bytes) that are words in their
// folded form (unicode/words.h): letters of any script, with single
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

// ---- what the walk shares with the trie's building ------------------------

inline bool ascii_letter(char c) { return c >= 'a' && c <= 'z'; }

// The bits of the letters a trie node's words hold: one for each ASCII
// letter, bit 26 for the apostrophe, bit 27 for every byte of UTF-8 beyond
// ASCII.
inline constexpr int kApostropheIndex = 26;
inline constexpr int kBeyondAscii = 27;
inline constexpr int kLetterKinds = 28;

inline int letter_index(char c) {
  if (ascii_letter(c)) return c - 'a';
  return c == '\'' ? kApostropheIndex : kBeyondAscii;
}

inline std::uint32_t letter_bit(char c) { return std::uint32_t{1} << letter_index(c); }

// The first of the lexicon's words from `lo` on that is not before `word`
// in byte order (the word count when there is none).
inline std::size_t first_not_before(const Lexicon& lx, std::size_t lo, std::string_view word) {
  std::size_t hi = word_count(lx);
  while (lo < hi) {
    std::size_t mid = lo + (hi - lo) / 2;
    if (telvarn::less_bytes(word_at(lx, mid), word))
      lo = mid + 1;
    else
      hi = mid;
  }
  return lo;
}

// The index of `word` among the lexicon's words, or npos.  Inline: the
// two-word splits look up every cut of a word.
inline std::size_t find_word(const Lexicon& lx, std::string_view word) {
  std::size_t at = first_not_before(lx, 0, word);
  return at < word_count(lx) && word_at(lx, at) == word ? at : std::string_view::npos;
}

}  // namespace misfix
