// Attacks on the dictionary's safety, each once a way to lose or corrupt it:
// closed standard descriptors, a file-size limit, a journal reached through
// another name or left beside a replaced file, a damaged journal, long names,
// a Ctrl-C at the wrong moment, and failures that lost their cause.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "tests/support/harness.h"
#include "tests/support/journal_bytes.h"
#include "tests/support/outputs.h"
#include "tests/support/updater.h"
#include "tests/updater/journal_update.h"

using namespace updater_test;
using journal_bytes::load_le64;
using journal_bytes::serial_checksum;
using journal_bytes::store_le64;
using harness::TempDir;
using harness::word_list;
using Files = std::map<std::string, std::string>;

namespace {

const std::string kTelvarn = TELVARN_EXE;

// ---- the start of every program ----------------------------------------------

// With standard input and output closed, the first files opened would become
// descriptors 0 and 1, and the messages would land in them.
TEST(ClosedStandardDescriptors, DictupdateUpdatesAsUsual) {
  Update u;
  auto r = u.shell("", "L.MIS <&- >&- 2>&-");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "");
  EXPECT_TRUE(u.files() == u.with(u.result.dictionary));
}

TEST(ClosedStandardDescriptors, TelvarnWritesItsListAsUsual) {
  TempDir dir;
  harness::write_file(dir / "DOC.TXT", "alpha beta gamma\r\n");
  harness::write_file(dir / "TELVARN.LIS", word_list({"alpha", "gamma"}));
  auto r = harness::run("/bin/sh", {"-c", "exec " + kTelvarn + " DOC.TXT <&- >&-"}, dir.path);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(harness::files_in(dir.path),
            (Files{{"DOC.TXT", "alpha beta gamma\r\n"},
                   {"TELVARN.LIS", word_list({"alpha", "gamma"})},
                   {"DOC.MIS", word_list({"beta"})}}));
}

// Under a file-size limit the write fails instead of the program being
// killed: the report 101, and the old bytes.  Limits in 512-byte blocks: one
// stops the journal's copy, one the dictionary's stamp.
TEST(FileSizeLimit, IsTheReport101WithTheOldBytes) {
  for (int blocks : {10, 45}) {
    Update u;
    auto r = u.shell("ulimit -f " + std::to_string(blocks) + " &&");
    EXPECT_EQ(r.status, 101) << blocks;
    EXPECT_TRUE(harness::ends_with_error_report(r.out, 101)) << blocks << ": " << harness::visible(r.out);
    EXPECT_EQ(r.err, "");
    EXPECT_TRUE(u.files() == u.with(u.dictionary)) << blocks;
  }
}

// ---- the journal belongs to the file ---------------------------------------------

// Killed while updating through one name, the dictionary is put right by a
// run through another: a hard link beside it, a symbolic link elsewhere, a
// hard link in another directory.
TEST(JournalOfTheFile, IsFoundThroughAnyName) {
  enum { kHardLink, kSymbolicLink, kHardLinkElsewhere };
  for (int kind : {kHardLink, kSymbolicLink, kHardLinkElsewhere}) {
    Update u;
    std::string other = "LINKED.LIS";
    if (kind != kHardLink) {
      std::filesystem::create_directory(u.dir / "ELSEWHERE");
      other = "ELSEWHERE/LINKED.LIS";
    }
    if (kind == kSymbolicLink)
      std::filesystem::create_symlink(u.dir / kDict, u.dir / other);
    else
      std::filesystem::create_hard_link(u.dir / kDict, u.dir / other);
    u.kill_mid_rewrite({"L.MIS", other});
    auto r = u.run();
    EXPECT_EQ(r.status, 0);
    std::string out = update_output("L.MIS", kDict, u.result.deleted);
    EXPECT_EQ(r.out, "Opening file :  L.MIS\r\nOpening file: TELVARN.LIS\r\n"
                     "Restored TELVARN.LIS from its journal.\r\n" +
                         out.substr(out.find("UPDATING")))
        << kind;
    EXPECT_EQ(harness::read_file(u.dir / kDict), u.result.dictionary) << kind;
    for (const auto& [name, bytes] : u.files()) EXPECT_FALSE(is_journal(name)) << name;
  }
}

// A journal left beside a dictionary that was replaced since is never put
// over it.  A copy over the file keeps its inode: the journal is found but
// cannot be tied to it, and stays, with one line.  A new file moved into
// place has an inode of its own, and is updated as usual.
TEST(JournalOfTheFile, IsNeverPutOverAReplacedDictionary) {
  const std::string fresh = numbered_words(300, "\r\n", 5000) + "\x1a";
  {
    Update u;
    u.kill_mid_rewrite();
    std::string journal = journal_name(u.dir.path);
    std::string left = harness::read_file(u.dir / journal);
    harness::write_file(u.dir / kDict, fresh);  // the same inode
    auto r = u.run();
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "Opening file :  L.MIS\r\nOpening file: TELVARN.LIS\r\n" +
                         foreign_line(u.journal_path()));
    Files expected = u.with(fresh);
    expected[journal] = left;
    EXPECT_TRUE(u.files() == expected);
  }
  {
    Update u;
    u.kill_mid_rewrite();
    std::string journal = journal_name(u.dir.path);
    std::string left = harness::read_file(u.dir / journal);
    harness::write_file(u.dir / "NEW.LIS", fresh);
    std::filesystem::rename(u.dir / "NEW.LIS", u.dir / kDict);
    auto r = u.run();
    EXPECT_EQ(r.status, 0);
    Expected x = model_update(fresh, u.list);
    EXPECT_EQ(r.out, update_output("L.MIS", kDict, x.deleted));
    Files expected = u.with(x.dictionary);
    expected[journal] = left;
    EXPECT_TRUE(u.files() == expected);
  }
}

// Files of the user's named like journals are never removed: the old name of
// the journal, and the journal's own name with other contents.
TEST(JournalOfTheFile, FilesThatAreNoJournalAreLeftAlone) {
  {
    Update u;
    harness::write_file(u.dir / "TELVARN.LIS.JNL", "my notes\r\n");
    auto r = u.run();
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, update_output("L.MIS", kDict, u.result.deleted));
    Files expected = u.with(u.result.dictionary);
    expected["TELVARN.LIS.JNL"] = "my notes\r\n";
    EXPECT_TRUE(u.files() == expected);
  }
  {
    Update u;
    std::string journal = journal_name(u.dir.path);
    harness::write_file(u.dir / journal, "TVJNL001 is not a journal");
    auto r = u.run();
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.out.find(journal + " is not that of TELVARN.LIS; nothing updated.\r\n"),
              std::string::npos)
        << harness::visible(r.out);
    Files expected = u.with(u.dictionary);
    expected[journal] = "TVJNL001 is not a journal";
    EXPECT_TRUE(u.files() == expected);
  }
}

// A complete journal whose old bytes were damaged is kept, and the run says
// that the dictionary may be incomplete; nothing is written.
TEST(JournalOfTheFile, DamagedJournalIsKeptAndSaidToBe) {
  Update u;
  u.kill_mid_rewrite();
  std::string journal = journal_name(u.dir.path);
  std::string damaged = harness::read_file(u.dir / journal);
  damaged[100] ^= 0x20;
  harness::write_file(u.dir / journal, damaged);
  Files before = u.files();
  auto r = u.run();
  EXPECT_EQ(r.status, 0);
  EXPECT_NE(r.out.find(journal + " is damaged; TELVARN.LIS may be incomplete.\r\n"),
            std::string::npos)
      << harness::visible(r.out);
  EXPECT_TRUE(u.files() == before);
}

// ---- journals of the earlier format -------------------------------------------

// A journal left by a run of the versions that wrote "TVJNL002" and
// "TVJNL003" journals is restored as its own; the mark decides which
// checksum is asked for, so a trailer that names the other kind finds its
// journal damaged.
TEST(JournalOfTheFile, JournalOfTheEarlierFormatIsRestored) {
  using journal_bytes::kHeaderSize;
  using journal_bytes::kTrailerSize;
  // The earlier checksum covers the header up to the final length.
  constexpr std::size_t kCheckedHeader = journal_bytes::kFinalLengthAt;
  struct Case {
    const char* mark;
    bool serial_sum;  // the trailer gets the checksum of the earlier format
    bool restored;
  };
  for (Case c : {Case{"TVJNL002", true, true}, Case{"TVJNL002", false, false},
                 Case{"TVJNL003", true, false}, Case{"TVJNL003", false, true}}) {
    Update u;
    u.kill_mid_rewrite();
    std::string journal = journal_name(u.dir.path);
    std::string bytes = harness::read_file(u.dir / journal);
    ASSERT_GT(bytes.size(), kHeaderSize + kTrailerSize);
    std::size_t trailer = bytes.size() - kTrailerSize;
    ASSERT_EQ(bytes.substr(trailer, 8), "TVJNL004") << "the format written now";
    std::uint64_t old_length = load_le64(bytes, trailer + 8);
    ASSERT_EQ(old_length, u.dictionary.size());
    bytes.replace(trailer, 8, c.mark);
    if (c.serial_sum)
      store_le64(bytes, trailer + 16,
                 serial_checksum(bytes.substr(kHeaderSize, old_length) + bytes.substr(0, kCheckedHeader)));
    harness::write_file(u.dir / journal, bytes);
    Files before = u.files();
    auto r = u.run();
    EXPECT_EQ(r.status, 0) << c.mark;
    std::string head = "Opening file :  L.MIS\r\nOpening file: TELVARN.LIS\r\n";
    std::string updated = update_output("L.MIS", kDict, u.result.deleted);
    if (c.restored) {
      EXPECT_EQ(r.out, head + "Restored TELVARN.LIS from its journal.\r\n" +
                           updated.substr(head.size()));
      EXPECT_TRUE(u.files() == u.with(u.result.dictionary)) << c.mark;
    } else {
      EXPECT_EQ(r.out, head + damaged_line(u.journal_path()))
          << c.mark << " " << c.serial_sum;
      EXPECT_TRUE(u.files() == before) << c.mark;
    }
  }
}

// If the run that restores is itself cut short, the line that says so is
// never lost: it is written out before the journal goes, and a journal that
// stays is restored and reported again by the next run.
TEST(JournalOfTheFile, TheRestoredLineIsSaidByThisRunOrTheNext) {
  const std::string line = "Restored TELVARN.LIS from its journal.\r\n";
  const std::string big = numbered_words(2049);
  int count = 0;
  {
    Update u;
    u.kill_mid_rewrite();
    harness::write_file(u.dir / "BIG.MIS", big);
    count = count_calls("any", u.dir.path, {"BIG.MIS"});
    ASSERT_GT(count, 0);
  }
  for (int n = 1; n <= count; ++n) {
    Update u;
    u.kill_mid_rewrite();
    harness::write_file(u.dir / "BIG.MIS", big);
    auto cut = u.run({"BIG.MIS"}, with_faults({"FAULT_CALL=any", "FAULT_STD=1",
                                                "FAULT_NTH=" + std::to_string(n),
                                                "FAULT_ACTION=kill"}));
    // Under valgrind a sample of the runs is enough.
    harness::Options sample;
    sample.no_valgrind = n % 8 != 1;
    auto next = u.run({"BIG.MIS"}, sample);
    EXPECT_TRUE(cut.out.find(line) != std::string::npos || next.out.find(line) != std::string::npos)
        << n << " of " << count << ": " << harness::visible(cut.out) << " / "
        << harness::visible(next.out);
    Files expected = u.with(u.dictionary);
    expected["BIG.MIS"] = big;
    EXPECT_TRUE(u.files() == expected) << n;
  }
}

// Names of up to 255 bytes: the journal's name does not grow with them.
TEST(LongNames, DictionariesWithNamesOf252To255BytesAreUpdated) {
  for (std::size_t length : {252u, 253u, 254u, 255u}) {
    Update u;
    std::string name(length - 4, 'D');
    name += ".LIS";
    std::filesystem::rename(u.dir / kDict, u.dir / name);
    auto r = u.run({"L.MIS", name});
    EXPECT_EQ(r.status, 0) << length << ": " << harness::visible(r.out);
    EXPECT_EQ(r.out, update_output("L.MIS", name, u.result.deleted)) << length;
    EXPECT_EQ(u.files(), (Files{{"L.MIS", u.list}, {name, u.result.dictionary}})) << length;
  }
}

// ---- Ctrl-C ----------------------------------------------------------------------

// Once the journal holds the final length, the run is a success whatever
// arrives: a Ctrl-C while the journal is removed, or at the last sync.
TEST(CtrlC, AfterTheCommitTheRunIsASuccess) {
  struct Case {
    const char* call;
    int nth;  // 0: the last one
  };
  for (Case c : {Case{"unlink", 1}, Case{"ftruncate", 0}, Case{"fsync", 0}}) {
    int nth = c.nth;
    if (nth == 0) {
      Update probe;
      nth = count_calls(c.call, probe.dir.path, {"L.MIS"});
    }
    Update u;
    auto r = u.run({"L.MIS"}, with_faults({std::string("FAULT_CALL=") + c.call,
                                           "FAULT_NTH=" + std::to_string(nth),
                                           "FAULT_ACTION=interrupt"}));
    EXPECT_EQ(r.status, 0) << c.call;
    EXPECT_EQ(r.out, update_output("L.MIS", kDict, u.result.deleted)) << c.call;
    EXPECT_TRUE(u.files() == u.with(u.result.dictionary)) << c.call;
  }
}

// A Ctrl-C that comes after the interrupt flag was tested, but before the
// read waits, ends the wait: the program does not sit until a key is typed.
// The injector raises it just as the wait begins; standard input stays open
// and empty.
TEST(CtrlC, JustBeforeTheWaitForInputEndsTheRun) {
  Update u;
  harness::Options o = with_faults({"FAULT_CALL=poll", "FAULT_STD=1", "FAULT_NTH=1",
                                    "FAULT_ACTION=interrupt"});
  o.hold_input = true;
  o.timeout_seconds = 30;
  auto r = u.run({}, o);
  EXPECT_EQ(r.status, 255);
  EXPECT_EQ(r.out, "Enter the fully qualified name of\r\nthe file where the list of words to\r\n"
                   "be added to the dictionary file is\r\nlocated (eg: d:path\\name.MIS)\r\n\r\n");
  EXPECT_TRUE(u.files() == u.with(u.dictionary));
}

// ---- failures keep their cause -------------------------------------------------

// The guard against emptying a file being read holds when the identity of
// that file cannot be taken: the misspelling list of DOC.MIS is DOC.MIS
// itself, and whichever fstat fails, the document is never emptied.
TEST(FailuresKeepTheirCause, ListThatIsTheSourceIsNeverEmptied) {
  TempDir probe;
  const std::string document = "alpha beta gamma\r\n";
  auto lay = [&](const TempDir& dir) {
    harness::write_file(dir / "DOC.MIS", document);
    harness::write_file(dir / "TELVARN.LIS", word_list({"alpha"}));
  };
  lay(probe);
  TempDir counter_dir;
  auto counting = with_faults({"FAULT_CALL=fstat", "FAULT_COUNT_FILE=" + (counter_dir / "n")});
  auto plain = harness::run(kTelvarn, {"DOC.MIS"}, probe.path, counting);
  ASSERT_EQ(plain.status, 0);
  ASSERT_NE(plain.out.find("Unable to open the output file. Error code is 5"), std::string::npos);
  int count = std::stoi(harness::read_file(counter_dir / "n"));
  for (int n = 1; n <= count; ++n) {
    TempDir dir;
    lay(dir);
    auto r = harness::run(kTelvarn, {"DOC.MIS"}, dir.path,
                          with_faults({"FAULT_CALL=fstat", "FAULT_NTH=" + std::to_string(n),
                                       "FAULT_ERRNO=ENOLCK"}));
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(harness::read_file(dir / "DOC.MIS"), document) << n << " of " << count;
  }
}

}  // namespace
