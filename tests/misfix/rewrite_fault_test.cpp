// --fix under faults: a failure or a kill at every file call of the run,
// and the document is always the old one or the new one, never a mix; the
// list is only rewritten once the document is new.  Each sweep runs twice:
// with the new file made without a name, and on a file system that makes
// none, where it is made under a name beside the document.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/faults.h"
#include "tests/support/harness.h"

namespace {

using Files = std::map<std::string, std::string>;

const std::string kDictionary = harness::word_list({"cat", "sat", "the"});
const std::string kOld = "The catt sat zzq.\r\nTHE CATT\n\x1a tail\r\n";
const std::string kNew = "The cat sat zzq.\r\nTHE CAT\n\x1a tail\r\n";
const std::string kFixes = "catt cat\nzzq\n";
const std::string kOldList = harness::word_list({"catt", "zzq"});
const std::string kNewList = harness::word_list({"zzq"});

struct Scenario {
  harness::TempDir dir;
  bool named = false;  // no file without a name: the new one is named beside
  explicit Scenario(bool named_new_file = false) : named(named_new_file) {
    harness::write_file(dir / "TELVARN.LIS", kDictionary);
    harness::write_file(dir / "doc.txt", kOld);
    harness::write_file(dir / "FIXES", kFixes);
    harness::write_file(dir / "doc.MIS", kOldList);
  }
  Files with(const std::string& doc, const std::string& list) const {
    return {{"TELVARN.LIS", kDictionary}, {"FIXES", kFixes}, {"doc.txt", doc}, {"doc.MIS", list}};
  }
  harness::Run run(std::vector<std::string> faults) const {
    if (named) faults.push_back("FAULT_NO_TMPFILE=1");
    harness::Options o = harness::with_faults(std::move(faults));
    return harness::run(MISFIX_EXE, {"--fix", "FIXES", "doc.txt"}, dir.path, o);
  }
  // Every file but the new files a killed run leaves beside their targets.
  Files files_but_temporary() const {
    Files f = harness::files_in(dir.path);
    for (auto it = f.begin(); it != f.end();)
      it = it->first.rfind(".doc.", 0) == 0 ? f.erase(it) : std::next(it);
    return f;
  }
};

int counted_calls(bool named = false) {
  Scenario s(named);
  harness::TempDir counter;
  auto r = s.run({"FAULT_CALL=any", "FAULT_COUNT_FILE=" + (counter / "n")});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(s.files_but_temporary(), s.with(kNew, kNewList));
  return std::stoi(harness::read_file(counter / "n"));
}

// The kind of each file call of a whole run, in order.
std::vector<std::string> traced_calls(bool named) {
  Scenario s(named);
  harness::TempDir trace;
  auto r = s.run({"FAULT_CALL=any", "FAULT_TRACE=" + (trace / "calls")});
  EXPECT_EQ(r.status, 0) << r.err;
  std::vector<std::string> kinds;
  std::istringstream lines(harness::read_file(trace / "calls"));
  for (std::string kind; std::getline(lines, kind);) kinds.push_back(kind);
  return kinds;
}

TEST(FixUnderFaults, AFailureAtEveryCallLeavesTheOldDocumentOrTheNew) {
  for (bool named : {false, true}) {
    SCOPED_TRACE(named ? "a named new file" : "a new file without a name");
    int count = counted_calls(named);
    ASSERT_GT(count, 10);
    int old_documents = 0, new_documents = 0;
    for (int n = 1; n <= count; ++n) {
      Scenario s(named);
      auto r = s.run({"FAULT_CALL=any", "FAULT_NTH=" + std::to_string(n), "FAULT_ERRNO=EIO"});
      Files after = harness::files_in(s.dir.path);  // nothing left beside after a failure
      bool old_doc = after == s.with(kOld, kOldList);
      bool new_doc = after == s.with(kNew, kOldList) || after == s.with(kNew, kNewList);
      EXPECT_TRUE(old_doc || new_doc) << "call " << n << " of " << count;
      EXPECT_EQ(r.status, 2) << "call " << n << ": " << r.err;
      EXPECT_EQ(r.err.rfind("misfix: ", 0), 0u) << "call " << n << ": " << r.err;
      old_documents += old_doc;
      new_documents += new_doc;
    }
    EXPECT_GT(old_documents, 0);
    EXPECT_GT(new_documents, 0);
  }
}

TEST(FixUnderFaults, AKillAtEveryCallLeavesTheOldDocumentOrTheNew) {
  for (bool named : {false, true}) {
    SCOPED_TRACE(named ? "a named new file" : "a new file without a name");
    int count = counted_calls(named);
    for (int n = 1; n <= count; ++n) {
      Scenario s(named);
      auto r = s.run({"FAULT_CALL=any", "FAULT_NTH=" + std::to_string(n), "FAULT_ACTION=kill"});
      EXPECT_EQ(r.status, 128 + 9) << "call " << n;
      Files after = s.files_but_temporary();
      EXPECT_TRUE(after == s.with(kOld, kOldList) || after == s.with(kNew, kOldList) ||
                  after == s.with(kNew, kNewList))
          << "call " << n << " of " << count;
    }
  }
}

// A document only its owner may read: a run killed at any call leaves no
// file that others may read, and the next run clears what it left.
TEST(FixUnderFaults, AKillLeavesNothingReadableAndTheNextRunClearsIt) {
  for (bool named : {false, true}) {
    SCOPED_TRACE(named ? "a named new file" : "a new file without a name");
    int count = counted_calls(named);
    for (int n = 1; n <= count; ++n) {
      Scenario s(named);
      for (const char* name : {"doc.txt", "doc.MIS"})
        ASSERT_EQ(::chmod((s.dir / name).c_str(), 0600), 0);
      auto r = s.run({"FAULT_CALL=any", "FAULT_NTH=" + std::to_string(n), "FAULT_ACTION=kill"});
      EXPECT_EQ(r.status, 128 + 9) << "call " << n;
      for (const auto& e : std::filesystem::directory_iterator(s.dir.path)) {
        std::string name = e.path().filename().string();
        if (name == "TELVARN.LIS" || name == "FIXES") continue;
        struct stat st;
        ASSERT_EQ(::lstat(e.path().c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 077, 0u) << name << " after a kill at call " << n;
      }
      auto again = s.run({});
      EXPECT_EQ(again.status, 0) << "after a kill at call " << n << ": " << again.err;
      EXPECT_EQ(harness::files_in(s.dir.path), s.with(kNew, kNewList))
          << "after a kill at call " << n;
    }
  }
}

// Another program's edit of the document, landing at any call of the run,
// is never lost: misfix reads it, or refuses with nothing written, or it
// lands in the new document, or, landing during the rename itself, where
// no look before it can see it, the version it made is kept beside the
// document and the run ends in trouble.
TEST(FixUnderFaults, AnEditAtEveryCallIsNeverLost) {
  const std::string edit = "the cat sat\r\n";
  for (bool named : {false, true}) {
    SCOPED_TRACE(named ? "a named new file" : "a new file without a name");
    std::vector<std::string> kinds = traced_calls(named);
    ASSERT_GT(kinds.size(), 10u);
    std::size_t rename = std::find(kinds.begin(), kinds.end(), "rename") - kinds.begin();
    ASSERT_LT(rename, kinds.size());
    int refused = 0, kept_beside = 0;
    for (std::size_t n = 1; n <= kinds.size(); ++n) {
      Scenario s(named);
      auto r = s.run({"FAULT_CALL=any", "FAULT_NTH=" + std::to_string(n), "FAULT_ACTION=edit",
                      "FAULT_EDIT_PATH=" + (s.dir / "doc.txt"), "FAULT_EDIT_BYTES=" + edit});
      std::string doc = harness::read_file(s.dir / "doc.txt");
      // The edit comes after the Ctrl-Z, where the checker reads nothing.
      bool kept = r.status == 0 && doc == kNew + edit;
      bool was_refused = r.status == 2 && doc == kOld + edit &&
                         r.err == "misfix: doc.txt changed since it was read; nothing written\n";
      bool was_kept_beside =
          r.status == 2 && harness::files_in(s.dir.path) == [&] {
            Files f = s.with(kNew, kOldList);
            f["doc.txt.~1~"] = kOld + edit;
            return f;
          }() && r.err == "misfix: doc.txt changed while it was rewritten; the version written "
                          "over is kept as doc.txt.~1~\n";
      EXPECT_TRUE(kept || was_refused || was_kept_beside)
          << "an edit before call " << n << " (" << kinds[n - 1] << "): status " << r.status
          << ", " << r.err << harness::visible(doc);
      refused += was_refused;
      kept_beside += was_kept_beside;
      if (n == rename + 1) {
        EXPECT_TRUE(was_kept_beside) << "an edit during the rename";
      }
    }
    EXPECT_GT(refused, 0);
    EXPECT_EQ(kept_beside, 1);
  }
}

// The version an edit made during the rename is kept under the first name
// NAME.~N~ that is free beside the document, with the document's mode, and
// the message names it as the user named the document.
TEST(FixUnderFaults, KeepsAnEditMadeDuringTheRename) {
  const std::string edit = "the cat sat\r\n";
  struct Case {
    const char* what;
    bool named;
    std::string document;           // as named on the command line
    std::vector<std::string> taken;  // names beside it already there
    std::string kept;               // as the message gives it
  } cases[] = {
      {"without a name", false, "doc.txt", {}, "doc.txt.~1~"},
      {"named beside", true, "doc.txt", {}, "doc.txt.~1~"},
      {"the first versions taken", false, "doc.txt", {"doc.txt.~1~", "doc.txt.~2~"}, "doc.txt.~3~"},
      {"a link at the first", true, "doc.txt", {"doc.txt.~1~ link"}, "doc.txt.~2~"},
      {"in a directory", false, "sub/doc.txt", {}, "sub/doc.txt.~1~"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    harness::TempDir dir;
    ASSERT_EQ(::mkdir((dir / "sub").c_str(), 0755), 0);
    harness::write_file(dir / "TELVARN.LIS", kDictionary);
    harness::write_file(dir / "FIXES", kFixes);
    harness::write_file(dir / "victim", "victim");
    harness::write_file(dir / c.document, kOld);
    ASSERT_EQ(::chmod((dir / c.document).c_str(), 0640), 0);
    Files before = harness::files_in(dir.path);
    for (const std::string& taken : c.taken) {
      if (taken.ends_with(" link")) {
        std::string name = taken.substr(0, taken.size() - 5);
        ASSERT_EQ(::symlink("victim", (dir / name).c_str()), 0);
      } else {
        harness::write_file(dir / taken, "taken");
        before[taken] = "taken";
      }
    }
    std::vector<std::string> faults = {"FAULT_CALL=rename", "FAULT_NTH=1", "FAULT_ACTION=edit",
                                       "FAULT_EDIT_PATH=" + (dir / c.document),
                                       "FAULT_EDIT_BYTES=" + edit};
    if (c.named) faults.push_back("FAULT_NO_TMPFILE=1");
    auto r = harness::run(MISFIX_EXE, {"--fix", "FIXES", c.document}, dir.path,
                          harness::with_faults(faults));
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, "misfix: " + c.document +
                         " changed while it was rewritten; the version written over is kept as " +
                         c.kept + "\n");
    Files after = before;
    after[c.document] = kNew;
    after[c.kept] = kOld + edit;
    EXPECT_EQ(harness::files_in(dir.path), after);
    struct stat st;
    ASSERT_EQ(::lstat((dir / c.kept).c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
  }
}

// The new file's bytes are synced before it takes the document's name, and
// the directory is synced after the rename, before anything else is written.
TEST(FixUnderFaults, SyncsTheNewFileBeforeTheRenameAndTheDirectoryAfter) {
  for (bool named : {false, true}) {
    SCOPED_TRACE(named ? "a named new file" : "a new file without a name");
    std::vector<std::string> kinds = traced_calls(named);
    auto rename = std::find(kinds.begin(), kinds.end(), "rename");
    ASSERT_NE(rename, kinds.end());
    auto last_write = std::find(std::make_reverse_iterator(rename), kinds.rend(), "write");
    ASSERT_NE(last_write, kinds.rend());
    EXPECT_NE(std::find(last_write.base(), rename, "fsync"), rename)
        << "no sync between the last write and the rename";
    auto next_sync = std::find(rename + 1, kinds.end(), "fsync");
    ASSERT_NE(next_sync, kinds.end());
    EXPECT_EQ(std::find(rename + 1, next_sync, "write"), next_sync);
  }
}

// A link that another user plants at the name the new file would take
// beside the document is never followed: the rewrite is refused, and the
// file the link leads to, the document and the list are as they were.
TEST(FixUnderFaults, ALinkPlantedAtTheNewFilesNameIsNeverFollowed) {
  for (bool named : {false, true}) {
    SCOPED_TRACE(named ? "a named new file" : "a new file without a name");
    Scenario s(named);
    harness::write_file(s.dir / "victim", "victim");
    auto r = s.run({"FAULT_CALL=open", "FAULT_NTH=1", "FAULT_ACTION=plant",
                    "FAULT_PLANT_PATH=" + (s.dir / ".doc.txt.misfix-%d"),
                    "FAULT_PLANT_TARGET=" + (s.dir / "victim")});
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, "misfix: doc.txt: File exists; the document is as it was\n");
    Files expected = s.with(kOld, kOldList);
    expected["victim"] = "victim";
    EXPECT_EQ(harness::files_in(s.dir.path), expected);
    int planted = 0;
    for (const auto& e : std::filesystem::directory_iterator(s.dir.path))
      planted += e.is_symlink() && e.path().filename().string().rfind(".doc.txt.misfix-", 0) == 0;
    EXPECT_EQ(planted, 1);
  }
}

TEST(FixUnderFaults, AFailedRenameLeavesTheOldDocument) {
  Scenario s;
  auto r = s.run({"FAULT_CALL=rename", "FAULT_NTH=1", "FAULT_ERRNO=ENOSPC"});
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.err, "misfix: doc.txt: No space left on device; the document is as it was\n");
  EXPECT_EQ(harness::files_in(s.dir.path), s.with(kOld, kOldList));
}

TEST(FixUnderFaults, AFullDiskLeavesTheOldDocument) {
  Scenario s;
  auto r = s.run({"FAULT_CALL=write", "FAULT_NTH=1", "FAULT_ERRNO=ENOSPC", "FAULT_PERSIST=1"});
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.err, "misfix: doc.txt: No space left on device; the document is as it was\n");
  EXPECT_EQ(harness::files_in(s.dir.path), s.with(kOld, kOldList));
}

}  // namespace
