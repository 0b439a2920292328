#include "misfix/engine/document.h"

#include <algorithm>
#include <unordered_map>

#include "common/byteorder.h"
#include "common/textfile.h"
#include "unicode/words.h"

namespace misfix {

using namespace telvarn;

namespace {

constexpr std::uint32_t kKnown = 0xFFFFFFFF;

// Counts lines up to a position, forward only.  A CR, an LF, or a CR with
// an LF after it each end one line.
struct LineCounter {
  std::size_t pos = 0;
  std::size_t line = 1;
  std::size_t line_start = 0;
};

void advance_to(LineCounter& c, const std::string& text, std::size_t target) {
  while (c.pos < target) {
    unsigned char b = static_cast<unsigned char>(text[c.pos++]);
    if (b == kCR) {
      if (c.pos < text.size() && static_cast<unsigned char>(text[c.pos]) == kLF) ++c.pos;
    } else if (b != kLF) {
      continue;
    }
    ++c.line;
    c.line_start = c.pos;
  }
}

// The distinct folded words of a text, and for each word of the text in
// turn the index of its folded form.
struct DistinctWords {
  std::vector<std::string> words;
  std::vector<std::uint32_t> of;
};

DistinctWords distinct_words(std::string_view text) {
  DistinctWords d;
  std::unordered_map<std::string, std::uint32_t> index;
  WordScan scan;
  start_word_scan(scan, text);
  TextWord w;
  std::string key;  // each word folded, in the same room
  while (next_text_word(scan, w)) {
    fold_into(text.substr(w.offset, w.length), key);
    auto at = index.find(key);
    if (at == index.end()) {
      at = index.emplace(key, std::uint32_t(d.words.size())).first;
      d.words.push_back(key);
    }
    d.of.push_back(at->second);
  }
  return d;
}

// For each distinct word, its place among the misspelled ones, which are
// put in `misspelled` in byte order; kKnown for a word a list holds.
std::vector<std::uint32_t> sort_out_misspelled(const DistinctWords& d,
                                               const Dictionary& dictionary,
                                               const Dictionary* alternate,
                                               std::vector<std::string>& misspelled) {
  std::vector<std::uint32_t> sorted(d.words.size());
  for (std::uint32_t i = 0; i < sorted.size(); ++i) sorted[i] = i;
  std::sort(sorted.begin(), sorted.end(), [&](std::uint32_t a, std::uint32_t b) {
    return less_bytes(d.words[a], d.words[b]);
  });
  std::vector<bool> known(d.words.size(), false);
  dictionary.mark_held(d.words, sorted, known);
  if (alternate != nullptr) alternate->mark_held(d.words, sorted, known);
  std::vector<std::uint32_t> place(d.words.size(), kKnown);
  misspelled.clear();
  for (std::uint32_t i : sorted) {
    if (known[i]) continue;
    place[i] = std::uint32_t(misspelled.size());
    misspelled.push_back(d.words[i]);
  }
  return place;
}

}  // namespace

void find_misspellings(const std::string& document, const Dictionary& dictionary,
                       const Dictionary* alternate, Misspellings& m) {
  std::string_view text = std::string_view(document).substr(0, text_end(document));
  DistinctWords d = distinct_words(text);
  std::vector<std::uint32_t> place = sort_out_misspelled(d, dictionary, alternate, m.words);
  m.occurrences.clear();
  if (m.words.empty()) return;
  // The same walk again, where each word's folded form is known already.
  LineCounter lines;
  WordScan scan;
  start_word_scan(scan, text);
  TextWord w;
  for (std::size_t k = 0; next_text_word(scan, w); ++k) {
    std::uint32_t p = place[d.of[k]];
    if (p == kKnown) continue;
    Occurrence o;
    o.offset = w.offset;
    o.length = w.length;
    o.word = p;
    advance_to(lines, document, o.offset);
    o.line = lines.line;
    o.column = o.offset - lines.line_start + 1;
    m.occurrences.push_back(o);
  }
}

std::vector<std::string> words_not_in_lists(std::string_view text, const Dictionary& dictionary,
                                            const Dictionary* alternate) {
  std::vector<std::string> misspelled;
  sort_out_misspelled(distinct_words(text), dictionary, alternate, misspelled);
  return misspelled;
}

}  // namespace misfix
