// Fuzzes the misspelling merge: the table's words walked in byte order in
// step with a dictionary file and an alternate dictionary made of fuzz bytes,
// against a model of the same forward-only walk over the bytes in memory.
// The misspelling list, the count, the console line and the closes are
// compared.
//
// Input: a flags byte (alternate dictionary in use, buffer sizes), two
// length bytes for the dictionary and the alternate dictionary (in units of
// 16 bytes), the two lists, then the words of the table (a length byte and
// that many letters or apostrophes each).  In the lists the byte 0x01 and the
// byte after it stand for a word of the table, so that the lists hold words
// that the table looks up.
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "common/byteorder.h"
#include "fuzz/memfile.h"
#include "spelling/misspelling_merge.h"
#include "spelling/wordtable.h"

using namespace telvarn;

namespace {

constexpr char kAlphabet[] = "abcdefghijklmnopqrstuvwxyz'";
constexpr std::size_t kLineCapacity = 16;

std::string expand(const std::string& raw, const std::vector<std::string>& words) {
  std::string s;
  for (std::size_t i = 0; i < raw.size(); ++i) {
    if (raw[i] == '\x01' && i + 1 < raw.size() && !words.empty()) {
      s += words[static_cast<unsigned char>(raw[++i]) % words.size()];
    } else {
      s += raw[i];
    }
  }
  return s;
}

// Reads `list` forward while its line is less than `word` and its text goes
// on.
void model_catch_up(fuzz::TextModel& list, std::string& line, const std::string& word) {
  while (less_bytes(line, word) && !list.eof()) line = list.read_line(kLineCapacity);
}

std::size_t buffer_size(unsigned bits) {
  static const std::size_t kSizes[] = {1, 7, 128, 8192};
  return kSizes[bits & 3];
}

int g_dictionary = -1, g_alternate = -1, g_list = -1, g_console = -1;
unsigned char g_dictionary_buffer[8192], g_alternate_buffer[8192];

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (g_dictionary < 0) {
    g_dictionary = fuzz::memfile("dictionary");
    g_alternate = fuzz::memfile("alternate");
    g_list = fuzz::memfile("misspellings");
    g_console = fuzz::memfile("console");
  }
  fuzz::Cursor c{data, size};
  unsigned flags = c.byte();
  bool use_alternate = flags & 1;
  std::size_t dictionary_length = std::size_t(c.byte()) * 16;
  std::size_t alternate_length = std::size_t(c.byte()) * 16;
  std::string dictionary_raw = c.take(dictionary_length);
  std::string alternate_raw = c.take(alternate_length);
  std::vector<std::string> words;
  while (c.size > 0) {
    std::size_t n = 2 + c.byte() % 15;
    std::string w;
    for (std::size_t i = 0; i < n; ++i) w += kAlphabet[c.byte() % 27];
    words.push_back(w);
  }
  std::set<std::string> sorted(words.begin(), words.end());
  std::vector<std::string> table_words(sorted.begin(), sorted.end());

  fuzz::TextModel dictionary{expand(dictionary_raw, table_words)};
  fuzz::TextModel alternate{expand(alternate_raw, table_words)};
  fuzz::lay(g_dictionary, dictionary.bytes);
  fuzz::lay(g_alternate, alternate.bytes);
  fuzz::lay(g_list, "");
  fuzz::lay(g_console, "");

  // The model.
  std::string expected_list;
  std::int64_t expected_errors = 0;
  std::string dictionary_line, alternate_line;
  for (const auto& w : table_words) {
    model_catch_up(dictionary, dictionary_line, w);
    if (dictionary_line == w) continue;
    if (use_alternate) model_catch_up(alternate, alternate_line, w);
    if (alternate_line == w) continue;
    expected_list += w + "\r\n";
    ++expected_errors;
  }
  expected_list += '\x1a';

  // The merge itself.
  WordTable table;
  create_table(table);
  for (const auto& w : words) insert_word(table, w);
  finish_table(table);
  TextFile dictionary_file, alternate_file, list_file;
  fuzz::attach_reader(dictionary_file, g_dictionary, g_dictionary_buffer, buffer_size(flags >> 1));
  fuzz::attach_reader(alternate_file, g_alternate, g_alternate_buffer, buffer_size(flags >> 3));
  fuzz::attach_writer(list_file, g_list);
  fuzz::attach_writer(std_out(), g_console);
  // The closes release the descriptors: the merge gets duplicates.
  dictionary_file.handle = ::dup(g_dictionary);
  alternate_file.handle = ::dup(g_alternate);
  list_file.handle = ::dup(g_list);
  std::int64_t errors = merge_misspellings(table, dictionary_file,
                                           use_alternate ? &alternate_file : nullptr, list_file);
  flush(std_out());
  if (error_pending()) fuzz::fail("error");
  if (errors != expected_errors) fuzz::fail("error count");
  if (fuzz::contents(g_list) != expected_list) fuzz::fail("misspelling list");
  if (fuzz::contents(g_console) != "CHECKING SPELLING\r\n") fuzz::fail("console");
  if (dictionary_file.mode != FileMode::kClosed || list_file.mode != FileMode::kClosed)
    fuzz::fail("files left open");
  if (!use_alternate) ::close(alternate_file.handle);
  else if (alternate_file.mode != FileMode::kClosed) fuzz::fail("alternate dictionary left open");
  release_table(table);
  return 0;
}
