#include "spelling/wordtable.h"

#include <algorithm>
#include <bit>
#include <cassert>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "common/textfile.h"

namespace telvarn {

namespace {

using namespace table_detail;

static_assert(sizeof(WordRecord) == 16);

// 8 KB: a short document, the usual one, touches only two pages of it.
constexpr std::size_t kFirstSlotCount = 512;
static_assert(std::has_single_bit(kFirstSlotCount));

WordRecord* allocate_records(std::size_t count) {
  if (count > SIZE_MAX / sizeof(WordRecord)) return nullptr;
  return static_cast<WordRecord*>(plat_allocate_zeroed(count * sizeof(WordRecord)));
}

// Doubles the slots and places every word again; false when no memory.
bool grow_slots(WordTable& t) {
  std::size_t count = t.slot_count * 2;
  WordRecord* slots = allocate_records(count);
  if (slots == nullptr) return false;
  for (std::size_t i = 0; i < t.slot_count; ++i)
    if (!is_free(t.slots[i])) find_slot(slots, count, halves_of(t.slots[i])) = t.slots[i];
  plat_release(t.slots, t.slot_count * sizeof(WordRecord));
  t.slots = slots;
  t.slot_count = count;
  return true;
}

}  // namespace

bool try_create_table(WordTable& table, std::size_t expected) {
  table = WordTable{};
  std::size_t slots = kFirstSlotCount;
  while (slots / 2 < expected && slots < SIZE_MAX / 4) slots *= 2;
  table.slots = allocate_records(slots);
  if (table.slots == nullptr) return false;
  table.slot_count = slots;
  return true;
}

void create_table(WordTable& table) {
  if (!try_create_table(table)) set_error(kErrNoMemory);
}

void insert_word(WordTable& table, std::string_view word) {
  assert(word.size() >= 1 && word.size() <= sizeof(WordRecord::text));
  FixedString<sizeof(WordRecord::text)> w;
  w.assign(word);
  insert_word(table, w);
}

bool place_word(WordTable& table, WordRecord* slot, const WordRecord& r) {
  // Keeping the table at most half full keeps the probe runs short.  A
  // failure to grow leaves the table as it was.
  if (2 * (table.count + 1) > table.slot_count) {
    if (!grow_slots(table)) return false;
    slot = &find_slot(table.slots, table.slot_count, halves_of(r));
  }
  *slot = r;
  ++table.count;
  return true;
}

void finish_table(WordTable& table) {
  if (table.finished) return;
  // Pack the words to the front (no word moves up), then sort them.
  std::size_t n = 0;
  for (std::size_t i = 0; i < table.slot_count; ++i)
    if (!is_free(table.slots[i])) table.slots[n++] = table.slots[i];
  assert(n == table.count);
  // A lambda, not the function's address, so that the comparison is inlined.
  std::sort(table.slots, table.slots + n,
            [](const WordRecord& a, const WordRecord& b) { return record_less(a, b); });
  table.finished = true;
}

void adopt_finished_words(WordTable& table, WordRecord* records, std::size_t capacity,
                          std::size_t count) {
  assert(count <= capacity);
  release_table(table);
  table.slots = records;
  table.slot_count = capacity;
  table.count = count;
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
  plat_release(table.slots, table.slot_count * sizeof(WordRecord));
  table = WordTable{};
}

}  // namespace telvarn
