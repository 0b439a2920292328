// The misspellings of a document and where each one stands in it.
//
// The words are misfix's own (unicode/words.h): whole runs of letters of
// any script and any length, looked up whole, in their folded form, in the
// dictionary and the further lists.  A word of ASCII letters of at most 16
// letters is the checker's word, and is found or missed as the checker finds
// or misses it; only a word of exactly 16 letters that is no entry but the
// start of a longer one (straightforwardl) is found by the checker, which
// reads the longer entry by its first 16 bytes, and missed here.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "misfix/engine/dictionary.h"

namespace misfix {

// One place where a misspelling is written: a whole word.
struct Occurrence {
  std::size_t offset = 0;  // of the word's first byte, from the start of the document
  std::size_t length = 0;  // of the whole word
  std::size_t line = 1;    // CR, LF and CR LF each end a line
  std::size_t column = 1;  // the byte column of its first byte, from 1
  std::uint32_t word = 0;  // its misspelled word, by index
};

struct Misspellings {
  std::vector<std::string> words;  // folded, each once, in byte order
  std::vector<Occurrence> occurrences;  // in document order; no two overlap
};

// The misspellings of `document`: its words found neither in `dictionary`
// nor in `alternate` (null when there is none), with every place where they
// stand.
void find_misspellings(const std::string& document, const Dictionary& dictionary,
                       const Dictionary* alternate, Misspellings& m);

// The folded words of `text` (all of it: no Ctrl-Z ends it) that neither
// dictionary holds, each once, in byte order.
std::vector<std::string> words_not_in_lists(std::string_view text, const Dictionary& dictionary,
                                            const Dictionary* alternate);

// The occurrence as the document writes it.
inline std::string_view written(const std::string& document, const Occurrence& o) {
  return std::string_view(document).substr(o.offset, o.length);
}

}  // namespace misfix
