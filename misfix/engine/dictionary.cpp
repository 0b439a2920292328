#include "misfix/engine/dictionary.h"

#include "unicode/words.h"

namespace misfix {

namespace {

// Fewer words than this share of a list's bytes are looked up by a search
// each; more, by one walk down the list.
constexpr std::size_t kBytesPerSearchedWord = 256;

}  // namespace

SortedList::SortedList(std::string bytes)
    : bytes_(std::move(bytes)), text_size_(list_text(bytes_).size()) {}

bool SortedList::holds(std::string_view word) const { return list_holds(text(), word); }

void SortedList::mark_held(const std::vector<std::string>& words,
                           const std::vector<std::uint32_t>& sorted,
                           std::vector<bool>& known) const {
  std::string_view list = text();
  if (list.empty()) return;
  bool walk_it = sorted.size() > list.size() / kBytesPerSearchedWord;
  ListWalk walk;
  start_list_walk(walk, list);
  for (std::uint32_t i : sorted) {
    if (known[i]) continue;
    known[i] = walk_it ? walk_holds(walk, words[i]) : list_holds(list, words[i]);
  }
}

void SortedList::add_forms(Lexicon& lexicon) const { add_word_list(lexicon, bytes_); }

void SortedList::key_forms(IndexKey& key) const {
  key.words_checksum =
      index_checksum(reinterpret_cast<const unsigned char*>(bytes_.data()), bytes_.size());
  key.words_size = bytes_.size();
}

const LanguageProfile& SortedList::profile() const { return english_profile(); }

}  // namespace misfix
