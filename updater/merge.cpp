#include "updater/merge.h"

#include "common/byteorder.h"
#include "updater/journal.h"

namespace telvarn {

namespace {

inline constexpr std::string_view kDeleting = "Deleting word  ";

// The rewrite's error check after each step, with the test for a pending
// number made here, in line: the merge makes one a word.
inline void check_step(Location where = Location::current()) {
  if (error_pending()) check_rewrite(where);
}

// The next line of the list that is not empty; false once the list is
// exhausted (a Ctrl-Z or its physical end).
bool next_new_word(TextFile& list, Entry& word) {
  for (;;) {
    bool end = at_eof(list);
    check_step();
    if (end) {
      word.length = 0;
      return false;
    }
    read_line(list, word);
    check_step();
    if (!word.empty()) return true;
  }
}

// The next dictionary entry that is not empty; false at the data end.
bool next_dictionary_word(Rewriter& dictionary, Entry& word) {
  for (;;) {
    bool have = read_word(dictionary, word);
    check_step();
    if (!have) return false;
    if (!word.empty()) return true;
  }
}

void put_entry(Rewriter& dictionary, const Entry& word) {
  write_entry(dictionary, word);
  check_step();
}

// The dictionary is exhausted: the new word and every word left in the list.
void append_rest(Rewriter& dictionary, TextFile& list, Entry& new_word) {
  do put_entry(dictionary, new_word);
  while (next_new_word(list, new_word));
}

// The list is exhausted: the dictionary word, then the rest of the
// dictionary's data as it stands.
void copy_rest(Rewriter& dictionary, const Entry& dictionary_word) {
  put_entry(dictionary, dictionary_word);
  copy_tail(dictionary);
  check_step();
}

}  // namespace

void update_merge(Rewriter& dictionary, TextFile& list) {
  Entry new_word;
  Entry dictionary_word;
  bool have_new = next_new_word(list, new_word);
  bool have_dictionary = next_dictionary_word(dictionary, dictionary_word);
  for (;;) {
    if (!have_dictionary && !have_new) return;
    if (!have_dictionary) {
      append_rest(dictionary, list, new_word);
      return;
    }
    if (!have_new) {
      copy_rest(dictionary, dictionary_word);
      return;
    }
    int order = compare_bytes(dictionary_word.view(), new_word.view());
    if (order < 0) {
      put_entry(dictionary, dictionary_word);
      have_dictionary = next_dictionary_word(dictionary, dictionary_word);
    } else if (order > 0) {
      put_entry(dictionary, new_word);
      have_new = next_new_word(list, new_word);
    } else {
      // The entry is dropped; the message comes once its successor is read.
      have_dictionary = next_dictionary_word(dictionary, dictionary_word);
      write_line(std_out(), kDeleting, new_word);
      check_step();
      have_new = next_new_word(list, new_word);
    }
  }
}

}  // namespace telvarn
