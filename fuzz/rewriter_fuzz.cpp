// Fuzzes the updater's rewrite: the update merge over the in-place rewriter
// of a fuzz-made dictionary file with a fuzz-made new-words list, then the
// end mark and the final flush, as the updater runs them.  The file
// afterwards must equal what a whole-file merge in memory gives, old bytes
// after the end mark included, and the console must show the same deletions.
//
// Input: a flags byte (line ends of the made words, whether the list is
// sorted, the list's buffer), a count byte for words made in order at the
// front of the dictionary (from 0x80 on, by the 80, so that it spans blocks
// and chunks), a length byte for the dictionary's own bytes (in units of 16),
// those bytes, then the list.  In both, the byte 0x01 and the two bytes after
// it stand for a made word.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "fuzz/memfile.h"
#include "updater/merge.h"
#include "updater/rewriter.h"

using namespace telvarn;

namespace {

const std::string kEndMark{"\x1a\0\r\n", 4};

std::string made_word(std::size_t i) {
  char w[16];
  std::snprintf(w, sizeof w, "g%05zu", i);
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

// ---- the whole-file model ---------------------------------------------------

struct Expected {
  std::string dictionary;
  std::string console;
};

// The list read line by line (a CR ends a line, a Ctrl-Z the list, lines cut
// to 255 bytes), the dictionary entry by entry (an LF ends one, CRs are
// dropped, 0x1A or 0x00 ends the data), empty lines passed over on both
// sides; the new contents laid over the old file, whose later bytes stay.
Expected model_update(const std::string& dictionary, const std::string& list) {
  std::vector<std::string> words;
  for (std::size_t i = 0; i < list.size() && list[i] != '\x1a';) {
    std::string w;
    for (; i < list.size() && list[i] != '\r' && list[i] != '\x1a'; ++i)
      if (w.size() < 255) w += list[i];
    if (i < list.size() && list[i] == '\r' && ++i < list.size() && list[i] == '\n') ++i;
    if (!w.empty()) words.push_back(w);
  }
  std::size_t p = 0;
  bool end = false;
  auto next_entry = [&](std::string& w) {
    for (;;) {
      w.clear();
      if (end) return false;
      bool line_end = false;
      while (p < dictionary.size() && !line_end && !end) {
        char ch = dictionary[p++];
        if (ch == '\n') line_end = true;
        else if (ch == '\x1a' || ch == '\0') end = true;
        else if (ch != '\r' && w.size() < 255) w += ch;
      }
      if (p == dictionary.size()) end = end || !line_end;
      if (!w.empty()) return true;
    }
  };
  Expected x;
  std::string out, entry;
  std::size_t n = 0;
  bool have_entry = next_entry(entry);
  for (;;) {
    if (!have_entry) {
      for (; n < words.size(); ++n) out += words[n] + "\r\n";
      break;
    }
    if (n == words.size()) {
      out += entry + "\r\n";
      while (p < dictionary.size() && !end) {
        char ch = dictionary[p++];
        out += ch;
        end = ch == '\x1a' || ch == '\0';
      }
      break;
    }
    if (entry < words[n]) {
      out += entry + "\r\n";
      have_entry = next_entry(entry);
    } else if (words[n] < entry) {
      out += words[n++] + "\r\n";
    } else {
      have_entry = next_entry(entry);
      x.console += "Deleting word  " + words[n++] + "\r\n";
    }
  }
  out += kEndMark;
  x.dictionary = dictionary.size() > out.size() ? out + dictionary.substr(out.size()) : out;
  return x;
}

int g_dictionary = -1, g_list = -1, g_console = -1;
unsigned char g_list_buffer[4096];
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
  std::size_t made = count < 0x80 ? count : std::size_t(count - 0x80) * 80;
  std::string own = expand(c.take(std::size_t(c.byte()) * 16));
  std::string list = expand(c.rest());
  if (flags & 1) list = sorted_list(list);
  static const char* const kLineEnds[] = {"\r\n", "\n", "\r\r\n", "\r\n"};
  std::string dictionary;
  for (std::size_t i = 0; i < made; ++i)
    dictionary += made_word(i * 3) + kLineEnds[(flags >> 1 & 1) ? (i * 7 + (flags >> 2)) % 4 : 0];
  dictionary += own;

  Expected x = model_update(dictionary, list);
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
  if (fuzz::contents(g_console) != x.console) fuzz::fail("console");
  return 0;
}
