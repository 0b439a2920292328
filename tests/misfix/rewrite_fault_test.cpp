// --fix under faults: a failure or a kill at every file call of the run,
// and the document is always the old one or the new one, never a mix; the
// list is only rewritten once the document is new.
#include <gtest/gtest.h>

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
  Scenario() {
    harness::write_file(dir / "TELVARN.LIS", kDictionary);
    harness::write_file(dir / "doc.txt", kOld);
    harness::write_file(dir / "FIXES", kFixes);
    harness::write_file(dir / "doc.MIS", kOldList);
  }
  Files with(const std::string& doc, const std::string& list) const {
    return {{"TELVARN.LIS", kDictionary}, {"FIXES", kFixes}, {"doc.txt", doc}, {"doc.MIS", list}};
  }
  harness::Run run(std::vector<std::string> faults) const {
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

int counted_calls() {
  Scenario s;
  harness::TempDir counter;
  auto r = s.run({"FAULT_CALL=any", "FAULT_COUNT_FILE=" + (counter / "n")});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(s.files_but_temporary(), s.with(kNew, kNewList));
  return std::stoi(harness::read_file(counter / "n"));
}

TEST(FixUnderFaults, AFailureAtEveryCallLeavesTheOldDocumentOrTheNew) {
  int count = counted_calls();
  ASSERT_GT(count, 10);
  int old_documents = 0, new_documents = 0;
  for (int n = 1; n <= count; ++n) {
    Scenario s;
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

TEST(FixUnderFaults, AKillAtEveryCallLeavesTheOldDocumentOrTheNew) {
  int count = counted_calls();
  for (int n = 1; n <= count; ++n) {
    Scenario s;
    auto r = s.run({"FAULT_CALL=any", "FAULT_NTH=" + std::to_string(n), "FAULT_ACTION=kill"});
    EXPECT_EQ(r.status, 128 + 9) << "call " << n;
    Files after = s.files_but_temporary();
    EXPECT_TRUE(after == s.with(kOld, kOldList) || after == s.with(kNew, kOldList) ||
                after == s.with(kNew, kNewList))
        << "call " << n << " of " << count;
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
