// The unique word table: every distinct word of the source file once, read
// back in ascending byte order by position 1 to the word count.
//
// During the scan the words live in an open-addressing hash table of fixed
// 16-byte records, so that finding a word costs one probe into memory;
// `finish_table` packs the records to the front and sorts them once.  Memory
// grows with the distinct words only, and there is no limit but memory: when
// none is left, insertion leaves error 203 pending and the caller's error
// check ends the run.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "common/textfile.h"

namespace telvarn {

// One word, zero-padded to 16 bytes; all zero is a free slot.  Words hold
// no 0x00 byte, so comparing the padded records byte by byte is byte order,
// the shorter word first.
struct WordRecord {
  char text[16];
};

struct WordTable {
  WordRecord* slots = nullptr;  // finished: the words in byte order, from the front
  std::size_t slot_count = 0;   // a power of two, at least twice count
  std::size_t count = 0;        // the distinct words held
  bool finished = false;
};

// An empty table, ready for the first word.
void create_table(WordTable& table);

// Adds `word` (1 to 16 bytes, no 0x00 byte) unless it is present.  When no
// memory is left, error 203 is left pending and the table is unchanged.
void insert_word(WordTable& table, std::string_view word);
// The same for a word as the scanner gives it, without a copy.
void insert_word(WordTable& table, const FixedString<16>& word);

// Sorts the words in byte order for positional access; no insertion after it.
void finish_table(WordTable& table);

// The distinct words held.
inline std::size_t word_count(const WordTable& table) { return table.count; }

// Entry i, from 1 to the word count, of a finished table.
std::string_view table_entry(const WordTable& table, std::size_t i);

// Gives the memory back.  A run never needs to (its words live until it
// ends), but a test that builds many tables does.
void release_table(WordTable& table);

}  // namespace telvarn
