// What protects the dictionary: the lock, a read-only file, and the journal
// against full disks, I/O errors, Ctrl-C and a kill at any file call.  After
// every end of a run the dictionary holds its old bytes or the complete new
// contents, and no journal is left once a run has finished.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "tests/support/harness.h"
#include "tests/support/journal_bytes.h"
#include "tests/support/outputs.h"
#include "tests/support/updater.h"

using namespace updater_test;
using harness::TempDir;
using harness::word_list;
using Files = std::map<std::string, std::string>;

namespace {

// An update of several chunks: a dictionary of two blocks, insertions and a
// deletion, and a list that ends in the middle so that a tail copy runs.
struct Scenario {
  TempDir dir;
  std::string dictionary = numbered_words(2500) + "\x1a";
  std::string list = word_list({"a", "w00100x", "w01000", "w02000x"});
  Expected result = model_update(dictionary, list);
  std::string out = update_output("L.MIS", kDict, result.deleted);

  Scenario() {
    harness::write_file(dir / kDict, dictionary);
    harness::write_file(dir / "L.MIS", list);
  }
  harness::Run run(const harness::Options& o = {},
                   const std::vector<std::string>& args = {"L.MIS"}) {
    return harness::run(kExe, args, dir.path, o);
  }
  Files files() const { return harness::files_in(dir.path); }
  Files with(const std::string& dict) const { return {{"L.MIS", list}, {kDict, dict}}; }
  // A run that only opens the dictionary, and so puts right what a journal
  // left behind: its list is too large.  The list is removed afterwards.
  harness::Run open_only(const std::string& dict_name = kDict) {
    harness::write_file(dir / "BIG.MIS", numbered_words(2049));
    harness::Run r = harness::run(kExe, {"BIG.MIS", dict_name}, dir.path);
    ::unlink((dir / "BIG.MIS").c_str());
    return r;
  }
  // The calls of one kind that the whole update makes.
  int calls(const std::string& call) {
    Scenario fresh;
    return count_calls(call, fresh.dir.path, {"L.MIS"});
  }
};

bool starts(const std::string& whole, const std::string& part) {
  return whole.compare(0, part.size(), part) == 0;
}

// ---- opens that protect ---------------------------------------------------

TEST(Lock, DictionaryHeldByAnotherRunIsNotOpened) {
  Scenario s;
  int fd = ::open((s.dir / kDict).c_str(), O_RDWR);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::flock(fd, LOCK_EX), 0);
  auto r = s.run();
  ::close(fd);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "Opening file :  L.MIS\r\nOpening file: TELVARN.LIS\r\n\r\n"
                   "File error in opening TELVARN.LIS\r\n");
  EXPECT_EQ(s.files(), s.with(s.dictionary));
}

// As root a chmod does not stop a write, so the directory is made read-only
// by a bind mount in a mount namespace of the run's own.
TEST(ReadOnly, DictionaryThatCannotBeWrittenIsNotOpened) {
  harness::Options o;
  o.env = {"PATH=/usr/sbin:/usr/bin:/sbin:/bin"};
  TempDir probe;
  if (harness::run("/usr/bin/unshare", {"-m", "/bin/true"}, probe.path, o).status != 0)
    GTEST_SKIP() << "no private mount namespace here";
  Scenario s;
  std::string script = "mount --bind -o ro " + s.dir.path + " " + s.dir.path + " && cd " +
                       s.dir.path + " && exec " + kExe + " L.MIS";
  auto r = harness::run("/usr/bin/unshare", {"-m", "/bin/sh", "-c", script}, s.dir.path, o);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "Opening file :  L.MIS\r\nOpening file: TELVARN.LIS\r\n\r\n"
                   "File error in opening TELVARN.LIS\r\n");
  EXPECT_EQ(s.files(), s.with(s.dictionary));
}

// ---- a failure at every call ------------------------------------------------

struct FaultCase {
  const char* name;
  const char* call;
  const char* error;
  int number;
  bool short_write;
};

void PrintTo(const FaultCase& c, std::ostream* os) { *os << c.name; }

const FaultCase kFaultCases[] = {
    {"FullDiskAtEveryWrite", "write", "ENOSPC", 101, false},
    {"DiskFillingUpAtEveryWrite", "write", "ENOSPC", 101, true},
    {"IoErrorAtEveryRead", "read", "EIO", 5, false},
    {"IoErrorAtEverySeek", "lseek", "EIO", 5, false},
    {"IoErrorAtEverySync", "fsync", "EIO", 5, false},
};

class EveryCall : public ::testing::TestWithParam<FaultCase> {};

TEST_P(EveryCall, FailsWithTheOldDictionaryAndNoJournal) {
  const FaultCase& c = GetParam();
  int count = Scenario().calls(c.call);
  ASSERT_GT(count, 0);
  for (int n = 1; n <= count; ++n) {
    Scenario s;
    std::vector<std::string> faults = {std::string("FAULT_CALL=") + c.call,
                                       "FAULT_NTH=" + std::to_string(n),
                                       std::string("FAULT_ERRNO=") + c.error};
    if (c.short_write) faults.push_back("FAULT_SHORT=1");
    auto r = s.run(with_faults(faults));
    EXPECT_EQ(r.err, "");
    // The last two syncs come after the journal holds the final length, and
    // the run is then a success: the dictionary's cut to it, which leaves the
    // journal for the next run to finish with and says so, and the journal's
    // removal.
    bool sync = std::string(c.call) == "fsync";
    bool committed = sync && n >= count - 1;
    if (committed) {
      EXPECT_EQ(r.status, 0) << n;
      std::string remains = remains_line(journal_path(s.dir.path));
      EXPECT_EQ(r.out, s.out + (n == count - 1 ? remains : "")) << n << ": " << harness::visible(r.out);
    } else {
      std::string before;
      int number = 0;
      ASSERT_TRUE(harness::take_error_report(r.out, &before, &number)) << n << ": " << harness::visible(r.out);
      EXPECT_EQ(number, c.number) << n;
      EXPECT_EQ(r.status, c.number) << n;
      EXPECT_TRUE(starts(s.out, before)) << n << ": " << harness::visible(before);
    }
    if (sync && n == count - 1) {
      EXPECT_EQ(s.files().count(journal_name(s.dir.path)), 1u);
      auto again = s.open_only();
      EXPECT_EQ(again.out, "Opening file :  BIG.MIS\r\nOpening file: TELVARN.LIS\r\n" + kTooLarge);
    }
    EXPECT_TRUE(s.files() == s.with(committed ? s.result.dictionary : s.dictionary))
        << c.call << " " << n << " of " << count;
  }
}

INSTANTIATE_TEST_SUITE_P(Faults, EveryCall, ::testing::ValuesIn(kFaultCases),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

// Opens and closes: whatever fails, the dictionary is old or new, no journal
// stays, and the end is the program's own message or the report.
TEST(EveryCall, OpensAndClosesKeepTheDictionaryWhole) {
  for (std::string call : {"open", "close"}) {
    int count = Scenario().calls(call);
    ASSERT_GT(count, 0);
    for (int n = 1; n <= count; ++n) {
      Scenario s;
      auto r = s.run(with_faults({"FAULT_CALL=" + call, "FAULT_NTH=" + std::to_string(n)}));
      Files f = s.files();
      bool old = f == s.with(s.dictionary);
      EXPECT_TRUE(old || f == s.with(s.result.dictionary)) << call << " " << n;
      std::string before;
      int number = 0;
      if (r.status == 0) {
        EXPECT_TRUE(r.out == s.out || (old && r.out.find("File error in opening") != std::string::npos))
            << call << " " << n << ": " << harness::visible(r.out);
      } else {
        ASSERT_TRUE(harness::take_error_report(r.out, &before, &number)) << call << " " << n;
        EXPECT_EQ(number, r.status);
      }
    }
  }
}

// ---- kills, interrupts, recovery --------------------------------------------

class Kill : public ::testing::TestWithParam<const char*> {};

// A kill at any write or sync, then a run that only opens the dictionary (its
// list is too large): the dictionary is whole again, and a changed dictionary
// always had its journal.  The name is typed in lower case: the journal
// follows the real file's name.
TEST_P(Kill, AtEveryCallTheNextRunPutsTheDictionaryRight) {
  std::string call = GetParam();
  int count = Scenario().calls(call);
  ASSERT_GT(count, 0);
  for (int n = 1; n <= count; ++n) {
    Scenario s;
    std::string big = numbered_words(2049);
    harness::write_file(s.dir / "BIG.MIS", big);
    auto r = s.run(with_faults({"FAULT_CALL=" + call, "FAULT_NTH=" + std::to_string(n),
                                "FAULT_ACTION=kill"}),
                   {"L.MIS", "telvarn.lis"});
    ASSERT_EQ(r.status, 128 + 9) << n;
    Files after = s.files();
    bool journal = after.erase(journal_name(s.dir.path)) == 1;
    EXPECT_EQ(after.size(), 3u) << "no other file: " << n;
    // From the sync of the journal's final length on, the new contents stand.
    bool committed = call == "fsync" && n >= count - 2;
    bool changed = after[kDict] != s.dictionary;
    if (changed && !committed) {
      EXPECT_TRUE(journal) << n;
    }

    auto again = s.run({}, {"BIG.MIS", "telvarn.lis"});
    std::string restored = "Restored telvarn.lis from its journal.\r\n";
    std::string head = "Opening file :  BIG.MIS\r\nOpening file: telvarn.lis\r\n";
    EXPECT_EQ(again.status, 0);
    EXPECT_TRUE(again.out == head + kTooLarge || (journal && again.out == head + restored + kTooLarge))
        << n << ": " << harness::visible(again.out);
    if (changed && !committed) {
      EXPECT_EQ(again.out, head + restored + kTooLarge);
    }
    Files expected = s.with(committed ? s.result.dictionary : s.dictionary);
    expected["BIG.MIS"] = big;
    EXPECT_TRUE(s.files() == expected) << call << " " << n << " of " << count;
  }
}

INSTANTIATE_TEST_SUITE_P(Calls, Kill, ::testing::Values("write", "fsync"));

// A Ctrl-C at any write before the commit puts the old bytes back and ends
// with 255.  The last write, of the journal's final length, comes after the
// commit has begun: from there on a Ctrl-C no longer counts, and the run
// ends as a success.
TEST(Interrupt, CtrlCAtAnyWritePutsTheOldBytesBackUntilTheCommit) {
  int count = Scenario().calls("write");
  ASSERT_GT(count, 0);
  for (int n = 1; n <= count; ++n) {
    Scenario s;
    auto r = s.run(with_faults({"FAULT_CALL=write", "FAULT_NTH=" + std::to_string(n),
                                "FAULT_ACTION=interrupt"}));
    bool committed = n == count;
    EXPECT_EQ(r.status, committed ? 0 : 255) << n;
    EXPECT_TRUE(starts(s.out, r.out)) << n << ": no report, " << harness::visible(r.out);
    EXPECT_TRUE(s.files() == s.with(committed ? s.result.dictionary : s.dictionary))
        << n << " of " << count;
  }
}

// The journal's four writes come first (its empty header, the old bytes, the
// trailer, the header), then the stamp's last block, then the dictionary's
// chunks.
constexpr int kFirstChunkWrite = 6;

// dictupdate killed at its `n`th write.
void kill_at_write(Scenario& s, int n) {
  auto r = s.run(with_faults({"FAULT_CALL=write", "FAULT_NTH=" + std::to_string(n),
                              "FAULT_ACTION=kill"}));
  ASSERT_EQ(r.status, 128 + 9) << n;
}

// The next run updates as though nothing had happened before it.
void expect_updated_as_usual(Scenario& s) {
  auto again = s.run();
  EXPECT_EQ(again.status, 0);
  EXPECT_EQ(again.out, s.out) << harness::visible(again.out);
  EXPECT_TRUE(s.files() == s.with(s.result.dictionary));
}

// The next run puts the old dictionary back, says so, and then updates it.
void expect_restored_then_updated(Scenario& s) {
  auto again = s.run();
  EXPECT_EQ(again.status, 0);
  EXPECT_EQ(again.out, "Opening file :  L.MIS\r\nOpening file: TELVARN.LIS\r\n"
                       "Restored TELVARN.LIS from its journal.\r\n" +
                           s.out.substr(s.out.find("UPDATING")));
  EXPECT_TRUE(s.files() == s.with(s.result.dictionary));
}

TEST(Recovery, CompleteJournalIsRestoredAndSaysSo) {
  Scenario s;
  ASSERT_NO_FATAL_FAILURE(kill_at_write(s, kFirstChunkWrite + 1));
  Files after = s.files();
  ASSERT_EQ(after.count(journal_name(s.dir.path)), 1u);
  EXPECT_NE(after[kDict], s.dictionary) << "the first chunk is in place";
  expect_restored_then_updated(s);
}

TEST(Recovery, IncompleteJournalIsRemovedSilently) {
  // Killed before the journal's old bytes, before its trailer, before its
  // header: it was never complete, and the dictionary never touched.
  for (int n : {2, 3, 4}) {
    Scenario cut;
    ASSERT_NO_FATAL_FAILURE(kill_at_write(cut, n));
    ASSERT_EQ(cut.files().count(journal_name(cut.dir.path)), 1u) << n;
    auto again = cut.run();
    EXPECT_EQ(again.status, 0);
    EXPECT_EQ(again.out, cut.out) << n;
    EXPECT_TRUE(cut.files() == cut.with(cut.result.dictionary)) << n;
  }
}

// Killed at the stamp's write: the journal is complete and durable, and the
// dictionary holds its old bytes, unstamped.  Or a power cut kept the
// lengthening of the file but not the stamp's last bytes, and the old bytes
// are followed by zeros, short of the stamp length.  Either way the next run
// takes the old bytes for the dictionary, cuts what the lengthening added,
// removes the journal without a word, and updates as usual.
TEST(Recovery, AJournalThatWasNeverStampedIsRemovedSilently) {
  Scenario s;
  ASSERT_NO_FATAL_FAILURE(kill_at_write(s, kFirstChunkWrite - 1));
  std::string journal = journal_name(s.dir.path);
  Files after = s.files();
  ASSERT_EQ(after[journal].size(),
            journal_bytes::kHeaderSize + s.dictionary.size() + journal_bytes::kTrailerSize);
  ASSERT_EQ(after[kDict], s.dictionary);
  expect_updated_as_usual(s);
}

TEST(Recovery, ALengtheningCutShortIsCutOff) {
  Scenario s;
  ASSERT_NO_FATAL_FAILURE(kill_at_write(s, kFirstChunkWrite - 1));
  std::string journal = journal_name(s.dir.path);
  std::uint64_t stamp = journal_bytes::load_le64(harness::read_file(s.dir / journal),
                                                 journal_bytes::kStampAt);
  ASSERT_GT(stamp, s.dictionary.size() + 512);
  harness::write_file(s.dir / kDict,
                      s.dictionary + std::string(stamp - 512 - s.dictionary.size(), '\0'));
  expect_updated_as_usual(s);
}

// Words written after the old bytes since the crash are no lengthening cut
// short: nothing is cut off, and the journal is left with its one line.
TEST(Recovery, BytesAddedAfterTheOldOnesAreNeverCutOff) {
  Scenario s;
  ASSERT_NO_FATAL_FAILURE(kill_at_write(s, kFirstChunkWrite - 1));
  std::string journal = journal_name(s.dir.path);
  std::string left = harness::read_file(s.dir / journal);
  const std::string added = s.dictionary + "zebra\r\n";
  harness::write_file(s.dir / kDict, added);
  auto again = s.run();
  EXPECT_EQ(again.status, 0);
  EXPECT_EQ(again.out, "Opening file :  L.MIS\r\nOpening file: TELVARN.LIS\r\n" +
                           foreign_line(journal_path(s.dir.path)))
      << harness::visible(again.out);
  Files expected = s.with(added);
  expected[journal] = left;
  EXPECT_TRUE(s.files() == expected);
}

// A journal never stamped beside a dictionary of the old length that no
// longer holds the old bytes: another program changed it in place since (a
// word's letter, or other words of the same length).  It is not the file
// the journal was made of, so the journal is left with its one line, and
// the dictionary is neither updated nor given the old bytes back.
TEST(Recovery, ADictionaryEditedInPlaceToTheOldLengthKeepsItsJournal) {
  struct Edit {
    const char* what;
    void (*apply)(std::string& dictionary);
  };
  const Edit edits[] = {
      {"the first letter", [](std::string& d) { d[0] = 'x'; }},
      {"a letter in the middle", [](std::string& d) { d[d.size() / 2] ^= 1; }},
      {"the end mark", [](std::string& d) { d.back() = '\n'; }},
      {"other words of the same length",
       [](std::string& d) { d = numbered_words(2500, "\r\n", 1) + "\x1a"; }},
  };
  for (const Edit& e : edits) {
    Scenario s;
    ASSERT_NO_FATAL_FAILURE(kill_at_write(s, kFirstChunkWrite - 1));
    std::string journal = journal_name(s.dir.path);
    std::string left = harness::read_file(s.dir / journal);
    std::string edited = s.dictionary;
    e.apply(edited);
    ASSERT_EQ(edited.size(), s.dictionary.size()) << e.what;
    ASSERT_NE(edited, s.dictionary) << e.what;
    // In place: the file, and so the journal's name for it, stays.
    harness::write_file(s.dir / kDict, edited);
    ASSERT_EQ(journal_name(s.dir.path), journal) << e.what;
    auto again = s.run();
    EXPECT_EQ(again.status, 0) << e.what;
    EXPECT_EQ(again.out, "Opening file :  L.MIS\r\nOpening file: TELVARN.LIS\r\n" +
                             foreign_line(journal_path(s.dir.path)))
        << e.what << ": " << harness::visible(again.out);
    Files expected = s.with(edited);
    expected[journal] = left;
    EXPECT_TRUE(s.files() == expected) << e.what;
  }
}

TEST(Recovery, WhenPuttingBackFailsTheJournalStaysForTheNextRun) {
  // The disk stays full from the second chunk on: the rollback cannot write.
  Scenario s;
  auto r = s.run(with_faults({"FAULT_CALL=write", "FAULT_NTH=" + std::to_string(kFirstChunkWrite + 1),
                              "FAULT_ERRNO=ENOSPC", "FAULT_PERSIST=1"}));
  std::string before;
  int number = 0;
  ASSERT_TRUE(harness::take_error_report(r.out, &before, &number)) << harness::visible(r.out);
  EXPECT_EQ(number, 101);
  EXPECT_EQ(r.status, 101);
  Files after = s.files();
  EXPECT_EQ(after.count(journal_name(s.dir.path)), 1u);
  EXPECT_NE(after[kDict], s.dictionary);
  expect_restored_then_updated(s);
}

}  // namespace
