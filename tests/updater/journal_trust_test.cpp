// What dictupdate trusts of what it finds at the start of a run: only a
// journal that it can prove its own (a regular file of the running user, at
// the journal's name in a directory that holds the dictionary, with the
// header naming the dictionary and every field it acts on under a
// checksum).  Anything else is reported with one line and left as it is,
// and nothing is opened in a way that can wait.  And once the commit is
// durable, the run is a success, whatever its tidying meets.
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
using namespace journal_bytes;
using harness::TempDir;
using harness::word_list;
using Files = std::map<std::string, std::string>;

namespace {

const std::string kHead = "Opening file :  L.MIS\r\nOpening file: TELVARN.LIS\r\n";
const std::string kOpenOnlyHead = "Opening file :  BIG.MIS\r\nOpening file: TELVARN.LIS\r\n";

bool is_fifo(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0 && S_ISFIFO(st.st_mode);
}

// ---- the stamp names a place, and is no instruction -----------------------

// A stamp forged to name a file elsewhere: the file is never removed or cut,
// whatever it holds, and the run says that the dictionary's journal is
// missing.  Under the file's own name, or under the journal's name in a
// directory that does not hold the dictionary.
TEST(ForgedStamp, NamesAFileThatIsNeverTouched) {
  const std::string zeros(64, '\0');
  const std::vector<std::string> victims = {
      "", zeros, std::string(65536, '\0'), std::string(1 << 20, '\0'), zeros + "important data"};
  for (bool journal_name_there : {false, true}) {
    for (const std::string& victim : victims) {
      Update u;
      u.kill_mid_rewrite();
      ASSERT_EQ(::unlink((u.dir / u.journal()).c_str()), 0);
      std::filesystem::create_directory(u.dir / "VICTIMS");
      std::string name = journal_name_there ? u.journal() : "victim.img";
      std::string target = u.real_dir() + "/VICTIMS/" + name;
      harness::write_file(target, victim);
      std::string forged = restamp(harness::read_file(u.dir / kDict), target);
      harness::write_file(u.dir / kDict, forged);
      Files before = u.files();
      auto r = u.run();
      EXPECT_EQ(r.status, 0) << victim.size();
      EXPECT_EQ(r.out, kHead + missing_line(u.journal_path())) << harness::visible(r.out);
      EXPECT_TRUE(u.files() == before) << name << " " << victim.size();
    }
  }
}

// A directory that holds a hard link of the dictionary is where a run
// through that link keeps the journal, but only under the journal's name:
// a stamp naming another file there is not followed.
TEST(ForgedStamp, IsFollowedOnlyToTheJournalsNameBesideALinkOfTheDictionary) {
  Update u;
  std::filesystem::create_directory(u.dir / "ELSEWHERE");
  std::filesystem::create_hard_link(u.dir / kDict, u.dir / "ELSEWHERE/LINKED.LIS");
  u.kill_mid_rewrite({"L.MIS", "ELSEWHERE/LINKED.LIS"});
  std::string there = u.real_dir() + "/ELSEWHERE/" + u.journal();
  ASSERT_TRUE(harness::file_exists(there));
  std::string other = u.real_dir() + "/ELSEWHERE/OTHER.JNL";
  std::filesystem::rename(there, other);
  std::string stamped = harness::read_file(u.dir / kDict);
  ASSERT_EQ(stamp_path(stamped), there);
  harness::write_file(u.dir / kDict, restamp(stamped, other));
  Files before = u.files();
  auto r = u.run();
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, kHead + missing_line(u.journal_path())) << harness::visible(r.out);
  EXPECT_TRUE(u.files() == before);
}

// ---- what stands at the journal's name --------------------------------------

// A FIFO is reported and left, and the run never waits on it: beside a
// dictionary that is not being rewritten, in place of the journal of one that
// is, and in the other directory that the stamp names.
TEST(JournalsName, AFifoThereIsReportedAndLeft) {
  enum { kBeside, kInPlaceOfTheJournal, kNamedByTheStamp };
  for (int where : {kBeside, kInPlaceOfTheJournal, kNamedByTheStamp}) {
    Update u;
    std::string fifo = u.journal_path();
    if (where == kInPlaceOfTheJournal) {
      u.kill_mid_rewrite();
      ASSERT_EQ(::unlink(fifo.c_str()), 0);
    } else if (where == kNamedByTheStamp) {
      std::filesystem::create_directory(u.dir / "ELSEWHERE");
      std::filesystem::create_hard_link(u.dir / kDict, u.dir / "ELSEWHERE/LINKED.LIS");
      u.kill_mid_rewrite({"L.MIS", "ELSEWHERE/LINKED.LIS"});
      fifo = u.real_dir() + "/ELSEWHERE/" + u.journal();
      ASSERT_EQ(::unlink(fifo.c_str()), 0);
    }
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0666), 0);
    Files before = u.files();
    auto r = u.run();
    EXPECT_EQ(r.status, 0) << where << ": a hung run is -1";
    EXPECT_EQ(r.out, kHead + foreign_line(fifo)) << where << ": " << harness::visible(r.out);
    EXPECT_TRUE(u.files() == before) << where;
    EXPECT_TRUE(is_fifo(fifo)) << where;
  }
}

// An empty file, one of 0 bytes, or 0 bytes and then data are no journal of
// ours: they are left with one line, and nothing is updated.  So is a
// symbolic link to a real journal.
TEST(JournalsName, AFileThatIsNotProvablyOursIsLeft) {
  const std::string zeros(64, '\0');
  for (const std::string& bytes : {std::string(), zeros, zeros + "important data"}) {
    Update u;
    harness::write_file(u.dir / u.journal(), bytes);
    auto r = u.run();
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, kHead + foreign_line(u.journal_path())) << harness::visible(r.out);
    Files expected = u.with(u.dictionary);
    expected[u.journal()] = bytes;
    EXPECT_TRUE(u.files() == expected) << bytes.size();
  }
  {
    Update u;
    u.kill_mid_rewrite();
    std::filesystem::create_directory(u.dir / "SAVED");
    std::filesystem::rename(u.dir / u.journal(), u.dir / "SAVED/KEPT.JNL");
    std::filesystem::create_symlink(u.dir / "SAVED/KEPT.JNL", u.dir / u.journal());
    Files before = u.files();
    auto r = u.run();
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, kHead + foreign_line(u.journal_path())) << harness::visible(r.out);
    EXPECT_TRUE(u.files() == before);
    EXPECT_TRUE(std::filesystem::is_symlink(u.dir / u.journal()));
  }
}

// A journal, whole and sound, that belongs to another user is not ours.
// Only root can give a file away.
TEST(JournalsName, AnotherUsersJournalIsLeft) {
  if (::geteuid() != 0) GTEST_SKIP() << "giving a file to another user needs root";
  Update u;
  u.kill_mid_rewrite();
  ASSERT_EQ(::chown((u.dir / u.journal()).c_str(), 65534, 65534), 0);
  Files before = u.files();
  auto r = u.run();
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, kHead + foreign_line(u.journal_path())) << harness::visible(r.out);
  EXPECT_TRUE(u.files() == before);
}

// The header is durable before any other byte of the journal: killed before
// the old bytes go in, the journal already names the dictionary.  It is for
// the running user's eyes only, as the old bytes it will hold may be.
TEST(JournalsHeader, ComesFirstAndNamesTheDictionary) {
  Update u;
  auto r = u.run({"L.MIS"}, with_faults({"FAULT_CALL=write", "FAULT_NTH=2", "FAULT_ACTION=kill"}));
  ASSERT_EQ(r.status, 128 + 9);
  std::string journal = u.dir / u.journal();
  ASSERT_TRUE(harness::file_exists(journal));
  std::string bytes = harness::read_file(journal);
  ASSERT_GE(bytes.size(), kHeaderSize);
  EXPECT_EQ(bytes.substr(0, 16), "TELVARN JOURNAL\x1a");
  struct stat st {};
  ASSERT_EQ(::stat((u.dir / kDict).c_str(), &st), 0);
  EXPECT_EQ(load_le64(bytes, kDeviceAt), std::uint64_t(st.st_dev));
  EXPECT_EQ(load_le64(bytes, kInodeAt), std::uint64_t(st.st_ino));
  struct stat js {};
  ASSERT_EQ(::stat(journal.c_str(), &js), 0);
  EXPECT_EQ(js.st_mode & 077, 0u);
}

// Where the host makes no unnamed file, the journal is made at its name and
// its header written and synced at once: of every open made to fail as one
// that the host does not support, exactly that one leaves the update whole.
TEST(JournalsHeader, WhereNoUnnamedFileCanBeMadeTheJournalIsMadeAtItsName) {
  int opens = 0;
  {
    Update probe;
    opens = count_calls("open", probe.dir.path, {"L.MIS"});
  }
  ASSERT_GT(opens, 0);
  int whole = 0;
  for (int n = 1; n <= opens; ++n) {
    Update u;
    auto r = u.run({"L.MIS"}, with_faults({"FAULT_CALL=open", "FAULT_NTH=" + std::to_string(n),
                                           "FAULT_ERRNO=95"}));  // EOPNOTSUPP
    if (r.status == 0 && r.out == update_output("L.MIS", kDict, u.result.deleted) &&
        u.files() == u.with(u.result.dictionary))
      ++whole;
  }
  EXPECT_EQ(whole, 1);
}

// ---- every field acted on is under a checksum --------------------------------

// A journal of a rewrite cut short, one field changed: the run reports the
// journal and changes nothing.  The final length of the trial cut a
// dictionary to 1,234 bytes.
TEST(JournalsFields, ADamagedFieldChangesNothing) {
  struct Case {
    const char* name;
    std::size_t at;
    std::uint64_t value;
    bool foreign;  // the header then names another file
  };
  for (Case c : {Case{"final length", kFinalLengthAt, 1234, false},
                 Case{"commit checksum", kCommitSumAt, 1, false},
                 Case{"stamp length", kStampAt, 4096, false},
                 Case{"old length", kOldLengthAt, 1234, false},
                 Case{"inode", kInodeAt, 1, true}}) {
    Update u;
    u.kill_mid_rewrite();
    std::string bytes = harness::read_file(u.dir / u.journal());
    store_le64(bytes, c.at, c.value);
    harness::write_file(u.dir / u.journal(), bytes);
    Files before = u.files();
    auto r = u.run();
    EXPECT_EQ(r.status, 0) << c.name;
    EXPECT_EQ(r.out, kHead + (c.foreign ? foreign_line(u.journal_path()) : damaged_line(u.journal_path())))
        << c.name << ": " << harness::visible(r.out);
    EXPECT_TRUE(u.files() == before) << c.name;
  }
}

// With the journal of a noted commit holding `journal`, a run that only
// opens the dictionary either finishes the commit, or finds the journal
// damaged and changes nothing.
void expect_commit_finished_or_refused(Update& u, const std::string& journal, bool finished,
                                       const char* name) {
  harness::write_file(u.dir / u.journal(), journal);
  Files before = u.files();
  auto r = u.open_only();
  EXPECT_EQ(r.status, 0) << name;
  if (finished) {
    EXPECT_EQ(r.out, kOpenOnlyHead + kTooLarge) << name;
    EXPECT_TRUE(u.files() == u.with(u.result.dictionary)) << name;
  } else {
    EXPECT_EQ(r.out, kOpenOnlyHead + damaged_line(u.journal_path())) << name << ": "
                                                                     << harness::visible(r.out);
    EXPECT_TRUE(u.files() == before) << name;
  }
}

// A journal whose commit is noted: sound, the next run finishes the commit
// (and then updates the new contents); with the final length or its
// checksum changed, nothing.
TEST(JournalsFields, ADamagedCommitRecordChangesNothing) {
  struct Case {
    const char* name;
    std::size_t at;
    std::int64_t change;  // added to the field; 0: none
  };
  for (Case c : {Case{"sound", 0, 0}, Case{"final length less", kFinalLengthAt, -1234},
                 Case{"final length one more", kFinalLengthAt, 1},
                 Case{"checksum", kCommitSumAt, 1}}) {
    Update u;
    u.kill_after_commit();
    std::string bytes = harness::read_file(u.dir / u.journal());
    ASSERT_NE(load_le64(bytes, kFinalLengthAt), 0u);
    if (c.change != 0) store_le64(bytes, c.at, load_le64(bytes, c.at) + std::uint64_t(c.change));
    expect_commit_finished_or_refused(u, bytes, c.change == 0, c.name);
  }
}

// The journals of the earlier format hold the final length with no checksum
// of its own.  Such a commit is finished only when the dictionary bears the
// length out: its new contents end there with the end mark, and the cut
// takes nothing but the stamp's zeros and its last block.
TEST(JournalsFields, ACommitOfTheEarlierFormatIsFinishedOnlyWhenTheDictionaryBearsItOut) {
  struct Case {
    const char* name;
    std::int64_t change;  // added to the final length
    std::uint64_t set;    // or the final length set to this; 0: not
    bool finished;
  };
  for (Case c : {Case{"as noted", 0, 0, true}, Case{"1,234 bytes", 0, 1234, false},
                 Case{"one byte less", -1, 0, false}, Case{"one byte more", 1, 0, false},
                 Case{"four bytes more", 4, 0, false}}) {
    Update u;
    u.kill_after_commit();
    std::string bytes = harness::read_file(u.dir / u.journal());
    std::size_t trailer = bytes.size() - kTrailerSize;
    bytes.replace(trailer, 8, "TVJNL003");
    store_le64(bytes, kCommitSumAt, 0);
    std::uint64_t final_length = load_le64(bytes, kFinalLengthAt);
    ASSERT_EQ(final_length, u.result.dictionary.size());
    final_length = c.set != 0 ? c.set : final_length + std::uint64_t(c.change);
    store_le64(bytes, kFinalLengthAt, final_length);
    expect_commit_finished_or_refused(u, bytes, c.finished, c.name);
  }
}

// ---- a stamped dictionary without its journal -----------------------------------

// With its journal gone, a dictionary caught in the middle of its rewrite
// is never updated over: the trial's spliced entry and stale stamp.
TEST(StampedDictionary, WithItsJournalGoneIsNotUpdated) {
  Update u;
  u.kill_mid_rewrite();
  ASSERT_EQ(::unlink((u.dir / u.journal()).c_str()), 0);
  Files before = u.files();
  auto r = u.run();
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, kHead + missing_line(u.journal_path())) << harness::visible(r.out);
  EXPECT_TRUE(u.files() == before);
}

// ---- a dictionary replaced since ------------------------------------------------

// A journal whose commit is durable, beside a dictionary that was copied
// over since (the same file, another length: neither the stamp length nor
// the final length): the journal is not that dictionary's, and neither is
// cut or removed.
TEST(ReplacedDictionary, ACommittedJournalIsLeft) {
  for (int words : {300, 4000}) {
    Update u;
    u.kill_after_commit();
    std::string fresh = numbered_words(words, "\r\n", 5000) + "\x1a";
    harness::write_file(u.dir / kDict, fresh);  // the same inode
    Files before = u.files();
    auto r = u.run();
    EXPECT_EQ(r.status, 0) << words;
    EXPECT_EQ(r.out, kHead + foreign_line(u.journal_path())) << words << ": "
                                                              << harness::visible(r.out);
    EXPECT_TRUE(u.files() == before) << words;
  }
}

// ---- after the commit ---------------------------------------------------------

// Once the final length is durable in the journal the new contents stand:
// a failure of the cut, of its sync or of the journal's removal ends the run
// as a success, with one line saying that the journal remains, and the next
// run finishes without a word.  A failure to make the removal durable needs
// no word: a journal that comes back is finished the same way.
TEST(AfterTheCommit, AFailureIsASuccessAndTheNextRunFinishes) {
  struct Case {
    const char* call;
    int from_last;  // 0: the last such call, 1: the one before it
    bool remains;
  };
  for (Case c : {Case{"ftruncate", 0, true}, Case{"fsync", 1, true}, Case{"unlink", 0, true},
                 Case{"fsync", 0, false}}) {
    int count = 0;
    {
      Update probe;
      count = count_calls(c.call, probe.dir.path, {"L.MIS"});
    }
    ASSERT_GT(count, c.from_last);
    Update u;
    auto r = u.run({"L.MIS"}, with_faults({std::string("FAULT_CALL=") + c.call,
                                           "FAULT_NTH=" + std::to_string(count - c.from_last),
                                           "FAULT_ERRNO=EIO"}));
    std::string what = std::string(c.call) + " " + std::to_string(c.from_last);
    EXPECT_EQ(r.status, 0) << what << ": " << harness::visible(r.out);
    EXPECT_EQ(r.out, update_output("L.MIS", kDict, u.result.deleted) +
                         (c.remains ? remains_line(u.journal_path()) : ""))
        << what << ": " << harness::visible(r.out);
    EXPECT_EQ(harness::file_exists(u.dir / u.journal()), c.remains) << what;
    auto again = u.open_only();
    EXPECT_EQ(again.out, kOpenOnlyHead + kTooLarge) << what;
    EXPECT_TRUE(u.files() == u.with(u.result.dictionary)) << what;
  }
}

}  // namespace
