#include "checker/wordtable.h"

#include <algorithm>
#include <bit>
#include <cassert>
#include <cstdlib>
#include <cstring>

#include "common/textfile.h"

namespace telvarn {

namespace {

using namespace table_detail;

static_assert(sizeof(WordRecord) == 16);

constexpr std::size_t kFirstSlotCount = 4096;
static_assert(std::has_single_bit(kFirstSlotCount));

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

void add_word(WordTable& table, WordRecord* slot, const WordRecord& r) {
  // Keeping the table at most half full keeps the probe runs short.  A
  // failure to grow leaves the table as it was.
  if (2 * (table.count + 1) > table.slot_count) {
    if (!grow_slots(table)) {
      set_error(kErrNoMemory);
      return;
    }
    slot = &find_slot(table.slots, table.slot_count, halves_of(r));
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
