// Fuzzes the unique word table: a fuzz-chosen sequence of words inserted (in
// turn as a string and as the scanner's word), then the table finished, must
// hold exactly the words of a std::set, in its order, at positions 1 to the
// word count.
//
// Input: byte 0 says how many more words to make from a seed (from 0xF0 on,
// 300 to 4800, so that the table grows through its doublings); then words, each a length byte
// (2 to 16) and that many bytes taken as letters and apostrophes.
#include <cstdint>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "fuzz/memfile.h"
#include "spelling/wordtable.h"

using namespace telvarn;

namespace {

constexpr char kAlphabet[] = "abcdefghijklmnopqrstuvwxyz'";

std::string fuzz_word(fuzz::Cursor& c) {
  std::size_t n = 2 + c.byte() % 15;
  std::string w;
  for (std::size_t i = 0; i < n; ++i) w += kAlphabet[c.byte() % 27];
  return w;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::Cursor c{data, size};
  unsigned grow = c.byte();
  std::size_t extra = grow >= 0xF0 ? std::size_t(grow - 0xEF) * 300 : 0;
  std::vector<std::string> words;
  while (c.size > 0) words.push_back(fuzz_word(c));
  // Seeded words: short ones over a small alphabet repeat, long ones do not.
  std::uint32_t seed = 2166136261u;
  for (std::size_t i = 0; i < size; ++i) seed = (seed ^ data[i]) * 16777619u;
  for (std::size_t i = 0; i < extra; ++i) {
    seed = seed * 1103515245u + 12345u;
    std::size_t n = 2 + (seed >> 24) % 15;
    std::string w;
    for (std::size_t k = 0; k < n; ++k) {
      seed = seed * 1103515245u + 12345u;
      w += kAlphabet[(seed >> 16) % (n < 4 ? 3 : 27)];
    }
    words.push_back(w);
    if (!words.empty() && (seed & 7) == 0) words.push_back(words[(seed >> 8) % words.size()]);
  }

  WordTable table;
  create_table(table);
  std::set<std::string> model;
  for (std::size_t i = 0; i < words.size(); ++i) {
    const std::string& w = words[i];
    if (i % 2 == 0) {
      insert_word(table, w);
    } else {
      // As the scanner hands a word over: a string of 16 whose bytes past the
      // word's length hold whatever was there before.
      FixedString<16> word;
      std::memset(word.text, 0xA5 ^ int(i), sizeof word.text);
      word.assign(w);
      insert_word(table, word);
    }
    model.insert(w);
    if (word_count(table) != model.size()) fuzz::fail("count during the scan");
  }
  if (error_pending()) fuzz::fail("error");
  finish_table(table);
  if (word_count(table) != model.size()) fuzz::fail("count");
  std::size_t i = 1;
  for (const auto& w : model)
    if (table_entry(table, i++) != w) fuzz::fail("entry");
  release_table(table);
  return 0;
}
