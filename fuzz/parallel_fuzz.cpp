// Fuzzes the parallel scan: a text scanned in chunks by a few threads must
// give the count and the distinct words of the checker's one-by-one scan of
// the same text.
//
// Input: byte 0 picks the chunk size, byte 1 the block size, byte 2 the
// threads; the rest is the source file.
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/memfile.h"
#include "spelling/parallel.h"
#include "spelling/scanner.h"

using namespace telvarn;

namespace {

int g_file = -1;
unsigned char g_buffer[256];

std::vector<std::string> entries(const WordTable& t) {
  std::vector<std::string> v;
  for (std::size_t i = 1; i <= word_count(t); ++i) v.emplace_back(table_entry(t, i));
  return v;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 3) return 0;
  if (g_file < 0) g_file = fuzz::memfile("source");
  ScanPlan plan;
  plan.chunk_bytes = 1 + data[0] % 96;
  plan.block_bytes = 1 + data[1] % 80;
  plan.threads = 1 + data[2] % 4;
  std::string text(reinterpret_cast<const char*>(data + 3), size - 3);
  fuzz::lay(g_file, text);

  // The one-by-one scan, as the checker makes it.
  TextFile f;
  fuzz::attach_reader(f, g_file, g_buffer, 1 + size % sizeof g_buffer);
  WordTable expected;
  create_table(expected);
  std::int64_t expected_total = 0;
  Word w;
  while (!at_eof(f)) {
    next_word(f, w);
    if (w.length < kShortestCountedWord) continue;
    ++expected_total;
    insert_word(expected, w);
  }
  if (error_pending()) fuzz::fail("error in the one-by-one scan");
  finish_table(expected);

  WordTable table;
  create_table(table);
  std::int64_t total = 0;
  if (scan_in_chunks(g_file, std::int64_t(text.size()), plan, table, total) != 0)
    fuzz::fail("error in the parallel scan");
  if (total != expected_total) fuzz::fail("total words");
  if (entries(table) != entries(expected)) fuzz::fail("words");
  release_table(table);
  release_table(expected);
  return 0;
}
