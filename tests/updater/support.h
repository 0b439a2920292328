// What the updater's end-to-end tests share: running dictupdate, the fault
// injector's settings, and the result an update must give, worked out in
// memory with the whole dictionary at hand.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "tests/support/harness.h"

namespace updater_test {

inline const std::string kExe = DICTUPDATE_EXE;
inline const std::string kEndMark{"\x1a\0\r\n", 4};
inline const std::string kDict = "TELVARN.LIS";
inline const std::string kJournal = "TELVARN.LIS.JNL";

// The file after a rewrite: `fresh` over `old`, whose bytes past it stay.
inline std::string overlay(const std::string& fresh, const std::string& old) {
  return old.size() > fresh.size() ? fresh + old.substr(fresh.size()) : fresh;
}

struct Expected {
  std::string dictionary;            // the whole file afterwards
  std::vector<std::string> deleted;  // in the order of the messages
};

// The update of `dictionary` by `list`, from the rules alone: the list read
// line by line (a CR ends a line, a Ctrl-Z the list, lines cut to 255 bytes),
// the dictionary entry by entry (an LF ends one, CRs are dropped, 0x1A or
// 0x00 ends the data), empty lines passed over on both sides.
inline Expected model_update(const std::string& dictionary, const std::string& list) {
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
        char c = dictionary[p++];
        if (c == '\n') line_end = true;
        else if (c == '\x1a' || c == '\0') end = true;
        else if (c != '\r' && w.size() < 255) w += c;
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

// Standard output of a run with the list named on the command line that
// reaches the update.
inline std::string update_output(const std::string& list, const std::string& dict,
                                 const std::vector<std::string>& deleted = {}) {
  std::string s = "Opening file :  " + list + "\r\nOpening file: " + dict +
                  "\r\nUPDATING\r\n\r\n";
  for (const auto& w : deleted) s += "Deleting word  " + w + "\r\n";
  return s;
}

// Ascending words "w00000", "w00001", ... each ending in `line_end`.
inline std::string numbered_words(int count, const std::string& line_end = "\r\n",
                                  int first = 0) {
  std::string s;
  char word[16];
  for (int i = first; i < first + count; ++i) {
    std::snprintf(word, sizeof word, "w%05d", i);
    s += word + line_end;
  }
  return s;
}

// The fault injector preloaded with `settings` (FAULT_CALL=..., ...).
inline harness::Options with_faults(std::vector<std::string> settings) {
  harness::Options o;
  o.extra_env = std::move(settings);
  o.extra_env.push_back(std::string("LD_PRELOAD=") + FAULTSHIM_PATH);
  o.extra_env.push_back("ASAN_OPTIONS=verify_asan_link_order=0");
  return o;
}

// The number of calls of one kind that a run makes, counted by the injector;
// -1 when the run does not end normally.
inline int count_calls(const std::string& call, const std::string& dir,
                       const std::vector<std::string>& args, const std::string& input = "") {
  harness::TempDir counter_dir;
  std::string counter = counter_dir / "count";
  auto o = with_faults({"FAULT_CALL=" + call, "FAULT_COUNT_FILE=" + counter});
  o.input = input;
  harness::Run r = harness::run(kExe, args, dir, o);
  if (r.status != 0) return -1;
  return harness::file_exists(counter) ? std::stoi(harness::read_file(counter)) : 0;
}

}  // namespace updater_test
