// The dictionary, behind the narrow face that every kind of dictionary
// gives the engine: whether it holds a word, and the forms its words take
// in the lexicon that suggestions are looked for in, with the language
// profile those suggestions are costed by.  A check looks up the distinct
// words of a document, sorted, many at once; a replacement's few words, one
// by one.  The one kind today is the suite's sorted word list (SortedList);
// the further lists (the personal dictionary and the -p lists, merged) are
// one too.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "misfix/suggest/index.h"
#include "misfix/suggest/lexicon.h"
#include "misfix/suggest/profile.h"

namespace misfix {

class Dictionary {
 public:
  virtual ~Dictionary() = default;

  // Whether the dictionary holds `word`, folded (unicode/words.h).
  virtual bool holds(std::string_view word) const = 0;

  // Marks in `known` each word of `sorted` (indices into `words`: distinct
  // folded words, in byte order) that the dictionary holds; a word marked
  // already stays marked and need not be looked up.  The answers are
  // holds()'s, found in one pass where that is cheaper.
  virtual void mark_held(const std::vector<std::string>& words,
                         const std::vector<std::uint32_t>& sorted,
                         std::vector<bool>& known) const = 0;

  // Adds the words, in the forms suggestions offer them, to an unfinished
  // lexicon (suggest/lexicon.h).
  virtual void add_forms(Lexicon& lexicon) const = 0;

  // What a suggestion index made from these forms is kept under
  // (`key.words_checksum`, `key.words_size`): the bytes they are made from,
  // so that a kept index is used only for the dictionary as it is now.
  virtual void key_forms(IndexKey& key) const = 0;

  // The profile the suggestions for this dictionary's language are costed by.
  virtual const LanguageProfile& profile() const = 0;

 protected:
  Dictionary() = default;
  Dictionary(const Dictionary&) = default;
  Dictionary& operator=(const Dictionary&) = default;
};

// The suite's word list: one word a line in byte order, CR LF, up to a
// Ctrl-Z; English.
class SortedList final : public Dictionary {
 public:
  SortedList() = default;
  explicit SortedList(std::string bytes);

  bool holds(std::string_view word) const override;
  void mark_held(const std::vector<std::string>& words, const std::vector<std::uint32_t>& sorted,
                 std::vector<bool>& known) const override;
  void add_forms(Lexicon& lexicon) const override;
  void key_forms(IndexKey& key) const override;
  const LanguageProfile& profile() const override;

  // The list's bytes as read, for the lists it is merged with.
  const std::string& bytes() const { return bytes_; }

 private:
  // The list's text: its bytes up to the Ctrl-Z.
  std::string_view text() const { return std::string_view(bytes_).substr(0, text_size_); }

  std::string bytes_;
  std::size_t text_size_ = 0;
};

}  // namespace misfix
