#include "checker/wordtable.h"

#include <algorithm>
#include <bit>
#include <cassert>
#include <cstdlib>
#include <cstring>

#include "common/textfile.h"

namespace telvarn {

namespace {

static_assert(sizeof(WordRecord) == 16);

constexpr std::size_t kFirstCapacity = 1024;
constexpr std::size_t kFirstIndexSize = 2 * kFirstCapacity;
// Record numbers are kept in 32 bits, with 0 marking a free slot.
constexpr std::size_t kMaxWords = 0xFFFFFFFEu;

struct Halves {
  std::uint64_t high, low;  // the first and the last 8 bytes, in byte order
};

inline std::uint64_t load_big_endian(const char* p) {
  std::uint64_t v;
  std::memcpy(&v, p, 8);
  if constexpr (std::endian::native == std::endian::little) v = __builtin_bswap64(v);
  return v;
}

inline Halves halves_of(const WordRecord& r) {
  return {load_big_endian(r.text), load_big_endian(r.text + 8)};
}

inline bool same_record(const WordRecord& a, const WordRecord& b) {
  return std::memcmp(a.text, b.text, sizeof a.text) == 0;
}

inline bool record_less(const WordRecord& a, const WordRecord& b) {
  Halves x = halves_of(a), y = halves_of(b);
  return x.high != y.high ? x.high < y.high : x.low < y.low;
}

inline std::size_t hash_of(const WordRecord& r) {
  std::uint64_t a, b;
  std::memcpy(&a, r.text, 8);
  std::memcpy(&b, r.text + 8, 8);
  std::uint64_t h = a * 0x9E3779B97F4A7C15u ^ (b + 0x632BE59BD9B4E019u) * 0xC2B2AE3D27D4EB4Fu;
  h ^= h >> 31;
  h *= 0xD6E8FEB86659FD93u;
  h ^= h >> 32;
  return std::size_t(h);
}

// The slot that holds `r`, or the free slot where it belongs.
inline std::size_t find_slot(const WordTable& t, const WordRecord& r) {
  std::size_t mask = t.index_size - 1;
  std::size_t slot = hash_of(r) & mask;
  while (t.index[slot] != 0 && !same_record(t.records[t.index[slot] - 1], r))
    slot = (slot + 1) & mask;
  return slot;
}

// Doubles the index and places every record again; false when no memory.
bool grow_index(WordTable& t) {
  std::size_t size = t.index_size * 2;
  auto* index = static_cast<std::uint32_t*>(std::calloc(size, sizeof(std::uint32_t)));
  if (index == nullptr) return false;
  std::free(t.index);
  t.index = index;
  t.index_size = size;
  for (std::size_t i = 0; i < t.count; ++i)
    t.index[find_slot(t, t.records[i])] = std::uint32_t(i + 1);
  return true;
}

bool grow_records(WordTable& t) {
  std::size_t capacity = t.capacity * 2;
  void* records = std::realloc(t.records, capacity * sizeof(WordRecord));
  if (records == nullptr) return false;
  t.records = static_cast<WordRecord*>(records);
  t.capacity = capacity;
  return true;
}

}  // namespace

void create_table(WordTable& table) {
  table = WordTable{};
  table.records = static_cast<WordRecord*>(std::malloc(kFirstCapacity * sizeof(WordRecord)));
  table.index = static_cast<std::uint32_t*>(std::calloc(kFirstIndexSize, sizeof(std::uint32_t)));
  if (table.records == nullptr || table.index == nullptr) {
    release_table(table);
    set_error(kErrNoMemory);
    return;
  }
  table.capacity = kFirstCapacity;
  table.index_size = kFirstIndexSize;
}

void insert_word(WordTable& table, std::string_view word) {
  assert(!table.finished && table.index != nullptr);
  assert(word.size() >= 1 && word.size() <= sizeof(WordRecord::text));
  assert(word.find('\0') == std::string_view::npos);
  WordRecord r{};
  std::memcpy(r.text, word.data(), word.size());

  std::size_t slot = find_slot(table, r);
  if (table.index[slot] != 0) return;  // already present

  // Room first, so that a failure leaves the table as it was.  The index
  // stays at most half full, which keeps the probe runs short.
  if (table.count == kMaxWords ||
      (table.count == table.capacity && !grow_records(table))) {
    set_error(kErrNoMemory);
    return;
  }
  if (2 * (table.count + 1) > table.index_size) {
    if (!grow_index(table)) {
      set_error(kErrNoMemory);
      return;
    }
    slot = find_slot(table, r);
  }
  table.records[table.count++] = r;
  table.index[slot] = std::uint32_t(table.count);
}

void finish_table(WordTable& table) {
  if (table.finished) return;
  std::free(table.index);
  table.index = nullptr;
  table.index_size = 0;
  std::sort(table.records, table.records + table.count, record_less);
  table.finished = true;
}

std::string_view table_entry(const WordTable& table, std::size_t i) {
  assert(table.finished && i >= 1 && i <= table.count);
  const char* text = table.records[i - 1].text;
  std::size_t n = 0;
  while (n < sizeof(WordRecord::text) && text[n] != '\0') ++n;
  return {text, n};
}

void release_table(WordTable& table) {
  std::free(table.records);
  std::free(table.index);
  table = WordTable{};
}

}  // namespace telvarn
