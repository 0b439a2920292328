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
#include <bit>
#include <cassert>
#include <cstring>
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
  std::size_t slot_count = 0;   // a power of two, at least twice count;
                                // for adopted words, the records allocated
  std::size_t count = 0;        // the distinct words held
  bool finished = false;
};

namespace table_detail {

struct Halves {
  std::uint64_t first, second;  // as stored; for byte order, see big_endian
};

inline Halves halves_of(const WordRecord& r) {
  Halves h;
  std::memcpy(&h.first, r.text, 8);
  std::memcpy(&h.second, r.text + 8, 8);
  return h;
}

// Keeps the first `n` bytes, as stored, of an 8-byte half.
inline std::uint64_t low_bytes_mask(std::size_t n) {
  if (n >= 8) return ~std::uint64_t{0};
  if constexpr (std::endian::native == std::endian::little)
    return (std::uint64_t{1} << (8 * n)) - 1;
  else
    return ~(~std::uint64_t{0} >> (8 * n));
}

inline bool is_free(const WordRecord& r) { return r.text[0] == '\0'; }

inline std::uint64_t big_endian(std::uint64_t v) {
  if constexpr (std::endian::native == std::endian::little) v = __builtin_bswap64(v);
  return v;
}

// Byte order of two padded records: their halves read as big-endian numbers.
inline bool record_less(const WordRecord& a, const WordRecord& b) {
  Halves x = halves_of(a), y = halves_of(b);
  if (x.first != y.first) return big_endian(x.first) < big_endian(y.first);
  return big_endian(x.second) < big_endian(y.second);
}

inline bool same_record(Halves a, Halves b) {
  return a.first == b.first && a.second == b.second;
}

// Multiplicative hashing; the high bits of the product, which depend on all
// of the word, are folded onto the low bits that pick the slot.
inline std::size_t hash_of(Halves h) {
  std::uint64_t x = (h.first ^ (h.second * 0xC2B2AE3D27D4EB4Fu)) * 0x9E3779B97F4A7C15u;
  return std::size_t(x ^ (x >> 29));
}

// The slot that holds the record with halves `h`, or the free slot where it
// belongs.  The table is never more than half full, so a free slot comes.
inline WordRecord& find_slot(WordRecord* slots, std::size_t slot_count, Halves h) {
  std::size_t mask = slot_count - 1;
  for (std::size_t i = hash_of(h) & mask;; i = (i + 1) & mask) {
    WordRecord& s = slots[i];
    if (is_free(s) || same_record(halves_of(s), h)) return s;
  }
}

}  // namespace table_detail

// Places the new word `r` in the free `slot`, growing the table first when
// it would be more than half full.  False, with the table unchanged, when no
// memory is left.
bool place_word(WordTable& table, WordRecord* slot, const WordRecord& r);

// An empty table, ready for the first word.  When no memory is left, error
// 203 is left pending.
void create_table(WordTable& table);

// The quiet forms below leave no error pending, so that threads scanning
// beside each other can use them: false means that no memory is left.
// `expected` words fit before it first grows.
bool try_create_table(WordTable& table, std::size_t expected = 0);

// Adds the padded record `h` unless it is present.
inline bool try_insert_record(WordTable& table, table_detail::Halves h) {
  using namespace table_detail;
  assert(!table.finished && table.slots != nullptr && h.first != 0);
  WordRecord* slot = &find_slot(table.slots, table.slot_count, h);
  if (!is_free(*slot)) return true;  // already present
  WordRecord r;
  std::memcpy(r.text, &h.first, 8);
  std::memcpy(r.text + 8, &h.second, 8);
  return place_word(table, slot, r);
}

// Adds a word as the scanner gives it (1 to 16 bytes), without a copy.
inline bool try_insert_word(WordTable& table, const FixedString<16>& word) {
  using namespace table_detail;
  assert(word.length >= 1);
  // The word's whole storage read as two numbers, the bytes past its length
  // masked off: no copy of a variable length on the way.
  static_assert(sizeof word.text == sizeof(WordRecord::text));
  Halves h;
  std::memcpy(&h.first, word.text, 8);
  std::memcpy(&h.second, word.text + 8, 8);
  h.first &= low_bytes_mask(word.length);
  h.second &= low_bytes_mask(word.length > 8 ? word.length - 8u : 0u);
  return try_insert_record(table, h);
}

// Adds `word` (1 to 16 bytes, no 0x00 byte) unless it is present.  When no
// memory is left, error 203 is left pending and the table is unchanged.
void insert_word(WordTable& table, std::string_view word);
// The same for a word as the scanner gives it.
inline void insert_word(WordTable& table, const FixedString<16>& word) {
  if (!try_insert_word(table, word)) set_error(kErrNoMemory);
}

// Sorts the words in byte order for positional access; no insertion after it.
void finish_table(WordTable& table);

// Makes `table` the finished table of `count` words that `records` holds in
// byte order, from the front.  `records` is a block of plat_allocate_zeroed
// with room for `capacity` records; the table owns it from now on.
void adopt_finished_words(WordTable& table, WordRecord* records, std::size_t capacity,
                          std::size_t count);

// The distinct words held.
inline std::size_t word_count(const WordTable& table) { return table.count; }

// Entry i, from 1 to the word count, of a finished table.
std::string_view table_entry(const WordTable& table, std::size_t i);

// Gives the memory back.  A run never needs to (its words live until it
// ends), but a test that builds many tables does.
void release_table(WordTable& table);

}  // namespace telvarn
