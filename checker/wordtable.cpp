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

constexpr std::size_t kFirstSlotCount = 4096;
static_assert(std::has_single_bit(kFirstSlotCount));

struct Halves {
  std::uint64_t first, second;  // as stored; for byte order, see big_endian
};

inline Halves halves_of(const WordRecord& r) {
  Halves h;
  std::memcpy(&h.first, r.text, 8);
  std::memcpy(&h.second, r.text + 8, 8);
  return h;
}

inline std::uint64_t big_endian(std::uint64_t v) {
  if constexpr (std::endian::native == std::endian::little) v = __builtin_bswap64(v);
  return v;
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

inline bool same_record(Halves a, Halves b) {
  return a.first == b.first && a.second == b.second;
}

// Byte order of two padded records: their halves read as big-endian numbers.
inline bool record_less(const WordRecord& a, const WordRecord& b) {
  Halves x = halves_of(a), y = halves_of(b);
  if (x.first != y.first) return big_endian(x.first) < big_endian(y.first);
  return big_endian(x.second) < big_endian(y.second);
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

// Doubles the slots and places every word again; false when no memory.
bool grow_slots(WordTable& t) {
  std::size_t count = t.slot_count * 2;
  auto* slots = static_cast<WordRecord*>(std::calloc(count, sizeof(WordRecord)));
  if (slots == nullptr) return false;
  for (std::size_t i = 0; i < t.slot_count; ++i)
    if (!is_free(t.slots[i])) find_slot(slots, count, halves_of(t.slots[i])) = t.slots[i];
  std::free(t.slots);
  t.slots = slots;
  t.slot_count = count;
  return true;
}

}  // namespace

void create_table(WordTable& table) {
  table = WordTable{};
  table.slots = static_cast<WordRecord*>(std::calloc(kFirstSlotCount, sizeof(WordRecord)));
  if (table.slots == nullptr) {
    set_error(kErrNoMemory);
    return;
  }
  table.slot_count = kFirstSlotCount;
}

void insert_word(WordTable& table, std::string_view word) {
  assert(word.size() >= 1 && word.size() <= sizeof(WordRecord::text));
  FixedString<sizeof(WordRecord::text)> w;
  w.assign(word);
  insert_word(table, w);
}

void insert_word(WordTable& table, const FixedString<16>& word) {
  assert(!table.finished && table.slots != nullptr);
  assert(word.length >= 1);
  assert(word.view().find('\0') == std::string_view::npos);
  // The word's whole storage read as two numbers, the bytes past its length
  // masked off: no copy of a variable length on the way.
  static_assert(sizeof word.text == sizeof(WordRecord::text));
  Halves h;
  std::memcpy(&h.first, word.text, 8);
  std::memcpy(&h.second, word.text + 8, 8);
  h.first &= low_bytes_mask(word.length);
  h.second &= low_bytes_mask(word.length > 8 ? word.length - 8u : 0u);
  WordRecord r;
  std::memcpy(r.text, &h.first, 8);
  std::memcpy(r.text + 8, &h.second, 8);

  WordRecord* slot = &find_slot(table.slots, table.slot_count, h);
  if (!is_free(*slot)) return;  // already present

  // Keeping the table at most half full keeps the probe runs short.  A
  // failure to grow leaves the table as it was.
  if (2 * (table.count + 1) > table.slot_count) {
    if (!grow_slots(table)) {
      set_error(kErrNoMemory);
      return;
    }
    slot = &find_slot(table.slots, table.slot_count, h);
  }
  *slot = r;
  ++table.count;
}

void finish_table(WordTable& table) {
  if (table.finished) return;
  // Pack the words to the front (no word moves up), then sort them.
  std::size_t n = 0;
  for (std::size_t i = 0; i < table.slot_count; ++i)
    if (!is_free(table.slots[i])) table.slots[n++] = table.slots[i];
  assert(n == table.count);
  std::sort(table.slots, table.slots + n, record_less);
  table.finished = true;
}

std::string_view table_entry(const WordTable& table, std::size_t i) {
  assert(table.finished && i >= 1 && i <= table.count);
  const char* text = table.slots[i - 1].text;
  std::size_t n = 0;
  while (n < sizeof(WordRecord::text) && text[n] != '\0') ++n;
  return {text, n};
}

void release_table(WordTable& table) {
  std::free(table.slots);
  table = WordTable{};
}

}  // namespace telvarn
