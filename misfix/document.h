// The misspellings of a document and where each one stands in it.
//
// The words are the checker's: the same scanner cuts the document, the same
// unique word table keeps each distinct word, and the same walk of the
// dictionary and the alternate dictionary decides which are known.  So the
// misspelled words are exactly the entries of the misspelling list that the
// checker would write for the document now.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace misfix {

// One place where a misspelling is written: a whole run of letters and
// inner apostrophes.  A run longer than the checker's words is cut by the
// checker into several words; it is still one occurrence, which stands
// under the first of its words that is misspelled.
struct Occurrence {
  std::size_t offset = 0;  // of the run's first byte, from the start of the document
  std::size_t length = 0;  // of the whole run
  std::size_t line = 1;    // CR, LF and CR LF each end a line
  std::size_t column = 1;  // the byte column of its first byte, from 1
  std::uint32_t word = 0;  // its misspelled word, by index
};

// A further misspelled word of a run longer than the checker's words: one
// that the run holds besides the word its occurrence stands under.
struct InnerWord {
  std::size_t occurrence = 0;  // by index
  std::uint32_t word = 0;
};

struct Misspellings {
  std::vector<std::string> words;  // the checker's words, in byte order
  std::vector<Occurrence> occurrences;  // in document order; no two overlap
  // In occurrence order; each word at most once for its run, and never the
  // word the occurrence stands under.
  std::vector<InnerWord> inner;
};

// True for a run longer than the checker's words.
bool long_run(const Occurrence& o);

// The run of a long occurrence folded to lower case: what its suggestions
// are looked for, since the checker's word is only its first letters.
std::string folded_run(const std::string& document, const Occurrence& o);

// The misspelled words of `document`: the checker's words of 2 or more
// characters found neither in `dictionary` nor in `alternate` (null when
// none), both lists given as their bytes.  Returns 0, or 203 when memory
// ran out.
int misspelled_words(const std::string& document, const std::string& dictionary,
                     const std::string* alternate, std::vector<std::string>& words);

// Every occurrence of the words in `m.words`, in document order, with the
// further words of the long runs in `m.inner`.
void locate_occurrences(const std::string& document, Misspellings& m);

// The occurrence as the document writes it.
inline std::string_view written(const std::string& document, const Occurrence& o) {
  return std::string_view(document).substr(o.offset, o.length);
}

}  // namespace misfix
