#include "updater/update_merge.h"

#include "common/byteorder.h"

namespace telvarn {

namespace {

inline constexpr std::string_view kDeleting = "Deleting word  ";

// The next line of the list that is not empty; false once the list is
// exhausted (a Ctrl-Z or its physical end) or a read failed.
bool next_new_word(TextFile& list, Entry& word) {
  for (;;) {
    bool end = at_eof(list);
    if (error_pending()) return false;
    if (end) {
      word.length = 0;
      return false;
    }
    read_line(list, word);
    if (error_pending()) return false;
    if (!word.empty()) return true;
  }
}

// The next dictionary entry that is not empty; false at the data end or
// when a read failed.
bool next_dictionary_word(Rewriter& dictionary, Entry& word) {
  for (;;) {
    bool have = read_word(dictionary, word);
    if (error_pending()) return false;
    if (!have) return false;
    if (!word.empty()) return true;
  }
}

void put_entry(Rewriter& dictionary, const Entry& word) {
  write_entry(dictionary, word);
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
  if (!error_pending()) copy_tail(dictionary);
}

// A reader of the bytes `list` holds, from its next byte on, that never
// reads the file itself: they end where the held bytes end.
void read_held_bytes(const TextFile& list, TextFile& held) {
  held.name = list.name;
  held.mode = FileMode::kReading;
  held.buffer = list.buffer + list.pos;
  held.size = held.count = list.count - list.pos;
  held.pos = 0;
  held.physical_end = true;
}

}  // namespace

std::size_t first_line_out_of_order(const TextFile& list) {
  TextFile held;
  read_held_bytes(list, held);
  Entry before, word;
  bool have_before = false;
  for (std::size_t line = 1; !at_eof(held); ++line) {
    read_line(held, word);
    if (word.empty()) continue;
    if (have_before && compare_bytes(word.view(), before.view()) <= 0) return line;
    before = word;
    have_before = true;
  }
  return 0;
}

void update_merge(Rewriter& dictionary, TextFile& list) {
  Entry new_word;
  Entry dictionary_word;
  bool have_new = next_new_word(list, new_word);
  bool have_dictionary = next_dictionary_word(dictionary, dictionary_word);
  for (;;) {
    if (error_pending() || (!have_dictionary && !have_new)) return;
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
      if (error_pending()) return;
      // The lines after it that are less than the new word too go out as
      // they stand.
      pass_lines_before(dictionary, new_word);
      if (error_pending()) return;
      have_dictionary = next_dictionary_word(dictionary, dictionary_word);
    } else if (order > 0) {
      put_entry(dictionary, new_word);
      if (error_pending()) return;
      have_new = next_new_word(list, new_word);
    } else {
      // The entry is dropped; the message comes once its successor is read.
      have_dictionary = next_dictionary_word(dictionary, dictionary_word);
      if (error_pending()) return;
      write_line(std_out(), kDeleting, new_word);
      if (error_pending()) return;
      have_new = next_new_word(list, new_word);
    }
  }
}

}  // namespace telvarn
