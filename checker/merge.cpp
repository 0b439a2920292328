#include "checker/merge.h"

#include "checker/scanner.h"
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

std::int64_t merge_misspellings(const WordTable& table, TextFile& dictionary,
                                TextFile* alternate, TextFile& misspellings) {
  write_line(std_out(), "CHECKING SPELLING");
  check();

  std::int64_t errors = 0;
  ListLine dictionary_word;
  ListLine alternate_word;  // stays empty without an alternate dictionary
  for (std::size_t i = 1; i <= word_count(table); ++i) {
    std::string_view word = table_entry(table, i);
    catch_up(dictionary, dictionary_word, word);
    if (dictionary_word.view() == word) continue;
    if (alternate != nullptr) catch_up(*alternate, alternate_word, word);
    if (alternate_word.view() == word) continue;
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
