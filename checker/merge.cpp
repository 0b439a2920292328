#include "checker/merge.h"

#include "checker/wordlength.h"
#include "common/byteorder.h"

namespace telvarn {

namespace {

// A line of either list as the merge keeps it: its first 16 bytes, the
// length of the longest word.
using ListLine = FixedString<kMaxWordLength>;

// Reads `list` forward until its current line is no longer less than `word`
// or its text ends.  The comparison comes first: a line already at or past
// the word costs no end-of-file test and no read.
void catch_up(TextFile& list, ListLine& current, std::string_view word) {
  while (less_bytes(current.view(), word)) {
    bool end = at_eof(list);
    check();
    if (end) return;
    read_line(list, current);
    check();
  }
}

}  // namespace

bool known_word(ListWalk& walk, std::string_view word) {
  catch_up(*walk.dictionary, walk.dictionary_word, word);
  if (walk.dictionary_word.view() == word) return true;
  if (walk.alternate != nullptr) catch_up(*walk.alternate, walk.alternate_word, word);
  return walk.alternate_word.view() == word;
}

std::int64_t merge_misspellings(const WordTable& table, TextFile& dictionary,
                                TextFile* alternate, TextFile& misspellings) {
  write_line(std_out(), "CHECKING SPELLING");
  check();

  std::int64_t errors = 0;
  ListWalk walk;
  walk.dictionary = &dictionary;
  walk.alternate = alternate;
  for (std::size_t i = 1; i <= word_count(table); ++i) {
    std::string_view word = table_entry(table, i);
    if (known_word(walk, word)) continue;
    write_line(misspellings, word);
    check();
    ++errors;
  }

  close(dictionary);
  check();
  write(misspellings, Byte{kCtrlZ});
  check();
  close(misspellings);
  check();
  if (alternate != nullptr) {
    close(*alternate);
    check();
  }
  return errors;
}

}  // namespace telvarn
