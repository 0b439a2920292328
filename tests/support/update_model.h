// The result an update must give, worked out in memory with the whole
// dictionary at hand: shared by the updater's tests and its fuzz target.
#pragma once

#include <string>
#include <vector>

namespace update_model {

inline const std::string kEndMark{"\x1a\0\r\n", 4};

// The file after a rewrite: `fresh` over `old`, whose bytes past it stay.
inline std::string overlay(const std::string& fresh, const std::string& old) {
  return old.size() > fresh.size() ? fresh + old.substr(fresh.size()) : fresh;
}

struct Expected {
  std::string dictionary;            // the whole file afterwards
  std::vector<std::string> deleted;  // in the order of the messages
  // The line of the first entry of the list not greater than the one before
  // it, every line counted; 0 for a list in order.  A list out of order is
  // refused and the dictionary stays as it was.
  std::size_t out_of_order_line = 0;
};

// The update of `dictionary` by `list`, from the rules alone: the list read
// line by line (a CR, a CR LF or a lone LF ends a line, a Ctrl-Z the list,
// lines cut to 255 bytes),
// the dictionary entry by entry (an LF ends one, CRs are dropped, 0x1A or
// 0x00 ends the data), empty lines passed over on both sides.  The list's
// entries must ascend strictly, or nothing is updated.
inline Expected model_update(const std::string& dictionary, const std::string& list) {
  Expected x;
  std::vector<std::string> words;
  std::size_t line = 0;
  for (std::size_t i = 0; i < list.size() && list[i] != '\x1a';) {
    std::string w;
    ++line;
    for (; i < list.size() && list[i] != '\r' && list[i] != '\n' && list[i] != '\x1a'; ++i)
      if (w.size() < 255) w += list[i];
    if (i < list.size() && list[i] == '\n') ++i;
    else if (i < list.size() && list[i] == '\r' && ++i < list.size() && list[i] == '\n') ++i;
    if (w.empty()) continue;
    if (!words.empty() && !(words.back() < w)) {
      x.out_of_order_line = line;
      x.dictionary = dictionary;
      return x;
    }
    words.push_back(w);
  }
  std::size_t p = 0;
  bool end = false;
  auto next_entry = [&](std::string& w) {
    for (;;) {
      w.clear();
      if (end) return false;
      bool line_end = false;
      while (p < dictionary.size() && !line_end && !end) {
        char c = dictionary[p++];
        if (c == '\n') line_end = true;
        else if (c == '\x1a' || c == '\0') end = true;
        else if (c != '\r' && w.size() < 255) w += c;
      }
      if (p == dictionary.size()) end = end || !line_end;
      if (!w.empty()) return true;
    }
  };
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
        char c = dictionary[p++];
        out += c;
        end = c == '\x1a' || c == '\0';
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
      x.deleted.push_back(words[n++]);
    }
  }
  x.dictionary = overlay(out + kEndMark, dictionary);
  return x;
}

}  // namespace update_model
