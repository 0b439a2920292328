// Fuzzes the updater's rewrite: the update merge over the in-place rewriter
// of a fuzz-made dictionary file with a fuzz-made new-words list, then the
// end mark and the final flush, as the updater runs them.  The file
// afterwards must equal what a whole-file merge in memory gives, old bytes
// after the end mark included, and the console must show the same deletions.
// First the list's order is checked on the list held whole, as the updater
// checks it, and must name the line the model names; a list out of order is
// refused there and never merged.
//
// Input: a flags byte (line ends of the made words, whether the list is
// sorted, the list's buffer), a count byte for words made in order at the
// front of the dictionary (from 0x80 on, by the 300, so that it spans blocks
// and chunks), a length byte for the dictionary's own bytes (in units of 16),
// those bytes, then the list.  In both, the byte 0x01 and the two bytes after
// it stand for a made word.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "fuzz/memfile.h"
#include "tests/support/update_model.h"
#include "updater/update_merge.h"
#include "updater/rewriter.h"

using namespace telvarn;

namespace {

std::string made_word(std::size_t i) {
  char w[16];
  std::snprintf(w, sizeof w, "g%06zu", i);
  return w;
}

std::string expand(const std::string& raw) {
  std::string s;
  for (std::size_t i = 0; i < raw.size(); ++i) {
    if (raw[i] == '\x01' && i + 2 < raw.size()) {
      std::size_t k = std::size_t(static_cast<unsigned char>(raw[i + 1])) << 8 |
                      static_cast<unsigned char>(raw[i + 2]);
      s += made_word(k % 20000);
      i += 2;
    } else {
      s += raw[i];
    }
  }
  return s;
}

// The list's lines put in order, each once: a list as the user should give it.
std::string sorted_list(const std::string& list) {
  std::vector<std::string> lines;
  std::string line;
  for (char ch : list) {
    if (ch == '\x1a') break;
    if (ch == '\n') continue;
    if (ch == '\r') {
      if (!line.empty()) lines.push_back(line);
      line.clear();
    } else {
      line += ch;
    }
  }
  if (!line.empty()) lines.push_back(line);
  std::sort(lines.begin(), lines.end());
  lines.erase(std::unique(lines.begin(), lines.end()), lines.end());
  std::string s;
  for (const auto& l : lines) s += l + "\r\n";
  return s + '\x1a';
}

int g_dictionary = -1, g_list = -1, g_console = -1;
unsigned char g_list_buffer[4096];
// The updater holds a list of at most 16384 bytes whole, one byte more read
// ahead.
constexpr std::size_t kListLimit = 16384;
unsigned char g_held_list[kListLimit + 1];

// The line the updater's order check names for the list laid in g_list, or
// `model_line` for a list too large to be checked.
std::size_t checked_order(const std::string& list, std::size_t model_line) {
  if (list.size() > kListLimit) return model_line;
  TextFile held;
  fuzz::attach_reader(held, g_list, g_held_list, sizeof g_held_list);
  read_ahead(held, sizeof g_held_list);
  if (error_pending()) fuzz::fail("read ahead");
  return first_line_out_of_order(held);
}
Rewriter g_rewriter;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (g_dictionary < 0) {
    g_dictionary = fuzz::memfile("dictionary");
    g_list = fuzz::memfile("list");
    g_console = fuzz::memfile("console");
  }
  fuzz::Cursor c{data, size};
  unsigned flags = c.byte();
  unsigned count = c.byte();
  std::size_t made = count < 0x80 ? count : std::size_t(count - 0x80) * 300;
  std::string own = expand(c.take(std::size_t(c.byte()) * 16));
  std::string list = expand(c.rest());
  if (flags & 1) list = sorted_list(list);
  static const char* const kLineEnds[] = {"\r\n", "\n", "\r\r\n", "\r\n"};
  std::string dictionary;
  for (std::size_t i = 0; i < made; ++i)
    dictionary += made_word(i * 3) + kLineEnds[(flags >> 1 & 1) ? (i * 7 + (flags >> 2)) % 4 : 0];
  dictionary += own;

  update_model::Expected x = update_model::model_update(dictionary, list);
  std::string console;
  for (const std::string& w : x.deleted) console += "Deleting word  " + w + "\r\n";
  fuzz::lay(g_list, list);
  if (checked_order(list, x.out_of_order_line) != x.out_of_order_line) fuzz::fail("order");
  if (x.out_of_order_line != 0) return 0;
  fuzz::lay(g_dictionary, dictionary);
  fuzz::lay(g_list, list);
  fuzz::lay(g_console, "");

  TextFile list_file;
  std::size_t list_buffer = (flags >> 4) == 0 ? 1 + flags % 7 : sizeof g_list_buffer;
  fuzz::attach_reader(list_file, g_list, g_list_buffer, list_buffer);
  fuzz::attach_writer(std_out(), g_console);
  Rewriter& r = g_rewriter;
  r.file = g_dictionary;
  start_reading(r);
  update_merge(r, list_file);
  write_entry(r, kEndMarkEntry);
  final_flush(r);
  flush(std_out());
  if (error_pending()) fuzz::fail("error");
  if (fuzz::contents(g_dictionary) != x.dictionary) fuzz::fail("dictionary");
  if (fuzz::contents(g_console) != console) fuzz::fail("console");
  return 0;
}
