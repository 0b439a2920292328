// What the end-to-end tests of dictupdate share, the updater's own and the
// sweeps': running it, its messages, the calls it makes, and the result an
// update must give (update_model.h).
#pragma once

#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/faults.h"
#include "tests/support/harness.h"
#include "tests/support/update_model.h"

namespace updater_test {

using update_model::Expected;
using update_model::kEndMark;
using update_model::model_update;
using update_model::overlay;

inline const std::string kExe = DICTUPDATE_EXE;
inline const std::string kDict = "TELVARN.LIS";

// The refusal of a list larger than the update can take safely.
inline const std::string kTooLarge =
    "List of new words file is too large for\r\n"
    "update. Split it into files no larger\r\n"
    "than 16K bytes.\r\n"
    "Program terminating.\r\n";

// The journal of the file `dict` in `dir`: named after its device and inode.
inline std::string journal_name(const std::string& dir, const std::string& dict = kDict) {
  struct stat st {};
  if (::stat((dir + "/" + dict).c_str(), &st) != 0) return "(no dictionary)";
  char name[64];
  std::snprintf(name, sizeof name, "TELVARN-%llx-%llx.JNL",
                static_cast<unsigned long long>(st.st_dev),
                static_cast<unsigned long long>(st.st_ino));
  return name;
}

// The journal of `dict` in `dir` by its whole path, as the updater's lines
// name it: the directory with its links resolved.
inline std::string journal_path(const std::string& dir, const std::string& dict = kDict) {
  return std::filesystem::canonical(dir).string() + "/" + journal_name(dir, dict);
}

// The lines that say what a journal found at the start of a run stands for;
// `journal` is its whole path.
inline std::string foreign_line(const std::string& journal, const std::string& dict = kDict) {
  return "Journal " + journal + " is not that of " + dict + "; nothing updated.\r\n";
}
inline std::string damaged_line(const std::string& journal, const std::string& dict = kDict) {
  return "Journal " + journal + " is damaged; " + dict + " may be incomplete.\r\n";
}
inline std::string missing_line(const std::string& journal, const std::string& dict = kDict) {
  return "Journal " + journal + " is missing; " + dict + " may be incomplete.\r\n";
}
inline std::string remains_line(const std::string& journal, const std::string& dict = kDict) {
  return "Journal " + journal + " remains; the next run of dictupdate finishes the update of " +
         dict + ".\r\n";
}

// True for a name of the updater's journals.
inline bool is_journal(const std::string& name) {
  return name.rfind("TELVARN-", 0) == 0 && name.size() > 12 &&
         name.compare(name.size() - 4, 4, ".JNL") == 0;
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

// Standard output of a run whose list is refused because its entry at
// `line` is not greater than the one before it.
inline std::string out_of_order_output(const std::string& list, const std::string& dict,
                                       std::size_t line) {
  return "Opening file :  " + list + "\r\nOpening file: " + dict +
         "\r\nList of new words is out of order at line " + std::to_string(line) +
         ".\r\nProgram terminating.\r\n";
}

// Standard output of a run with the list named on the command line, as the
// model says it ends: the update, or the refusal of a list out of order.
inline std::string model_output(const std::string& list, const std::string& dict,
                                const Expected& x) {
  if (x.out_of_order_line != 0) return out_of_order_output(list, dict, x.out_of_order_line);
  return update_output(list, dict, x.deleted);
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

using harness::with_faults;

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
