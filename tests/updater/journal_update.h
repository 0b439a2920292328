// The update that the tests of the journal cut short, damage and forge:
// a dictionary of several chunks, insertions and a deletion, and the ways
// to leave a journal behind.
#pragma once

#include <unistd.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/harness.h"
#include "tests/support/updater.h"

namespace updater_test {

struct Update {
  using Files = std::map<std::string, std::string>;

  harness::TempDir dir;
  std::string dictionary = numbered_words(2500) + "\x1a";
  std::string list = harness::word_list({"a", "w00100x", "w01000", "w02000x"});
  Expected result = model_update(dictionary, list);

  Update() {
    harness::write_file(dir / kDict, dictionary);
    harness::write_file(dir / "L.MIS", list);
  }
  harness::Run run(const std::vector<std::string>& args = {"L.MIS"},
                   const harness::Options& o = {}) {
    return harness::run(kExe, args, dir.path, o);
  }
  // dictupdate under /bin/sh, `setup` run first (ulimit, redirections).
  harness::Run shell(const std::string& setup, const std::string& args = "L.MIS") {
    return harness::run("/bin/sh", {"-c", setup + " exec " + kExe + " " + args}, dir.path);
  }
  // A run that only opens the dictionary, and so acts on what a journal
  // left: its list is too large.  The list is removed afterwards.
  harness::Run open_only() {
    harness::write_file(dir / "BIG.MIS", numbered_words(2049));
    harness::Run r = run({"BIG.MIS"});
    ::unlink((dir / "BIG.MIS").c_str());
    return r;
  }
  // Killed once the first chunk is in place (the journal's four writes, the
  // stamp, the chunk): a complete journal and a stamped dictionary are left.
  void kill_mid_rewrite(const std::vector<std::string>& args = {"L.MIS"}) {
    auto r = run(args, with_faults({"FAULT_CALL=write", "FAULT_NTH=7", "FAULT_ACTION=kill"}));
    ASSERT_EQ(r.status, 128 + 9);
  }
  // Killed at the cut that ends the commit: the journal holds the final
  // length, the dictionary its new contents and its stamp.
  void kill_after_commit() {
    int cuts = 0;
    {
      Update probe;
      cuts = count_calls("ftruncate", probe.dir.path, {"L.MIS"});
    }
    ASSERT_GT(cuts, 0);
    auto r = run({"L.MIS"}, with_faults({"FAULT_CALL=ftruncate", "FAULT_NTH=" + std::to_string(cuts),
                                         "FAULT_ACTION=kill"}));
    ASSERT_EQ(r.status, 128 + 9);
  }
  std::string real_dir() const { return std::filesystem::canonical(dir.path).string(); }
  std::string journal() const { return journal_name(dir.path); }
  std::string journal_path() const { return updater_test::journal_path(dir.path); }
  Files files() const { return harness::files_in(dir.path); }
  Files with(const std::string& dict) const { return {{"L.MIS", list}, {kDict, dict}}; }
};

}  // namespace updater_test
