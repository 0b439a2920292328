// The stamp a dictionary carries while it is rewritten, and the look at a
// directory's entries that the journal is reached through.
#include "common/stamp.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <string>

#include "tests/support/harness.h"

using namespace telvarn;
using harness::TempDir;

namespace {

// A file of `bytes` opened for reading and writing.
Handle open_file(const std::string& path, const std::string& bytes) {
  harness::write_file(path, bytes);
  return ::open(path.c_str(), O_RDWR | O_CLOEXEC);
}

// ---- the stamp -------------------------------------------------------------

TEST(Stamp, WrittenIsReadBack) {
  TempDir dir;
  Handle h = open_file(dir / "D.LIS", "alpha\r\nbeta\r\n\x1a");
  ASSERT_GE(h, 0);
  const FileId id{0x801, 0x1a2b3c};
  const std::string journal = dir.path + "/TELVARN-801-1a2b3c.JNL";
  ASSERT_EQ(write_stamp(h, id, 5 * kStampUnit, journal), 0);
  Stamp s;
  bool found = false;
  ASSERT_EQ(read_stamp(h, &s, &found), 0);
  EXPECT_TRUE(found);
  EXPECT_EQ(s.id, id);
  EXPECT_EQ(s.length, 5 * kStampUnit);
  EXPECT_EQ(s.journal, journal);
  // The data before the stamp is the dictionary's own.
  EXPECT_EQ(harness::read_file(dir / "D.LIS").substr(0, 14), "alpha\r\nbeta\r\n\x1a");
  ::close(h);
}

// A path longer than the block holds is left out: the stamp is there all
// the same, and names no journal.
TEST(Stamp, APathTooLongIsLeftOut) {
  TempDir dir;
  Handle h = open_file(dir / "D.LIS", "alpha\r\n\x1a");
  ASSERT_GE(h, 0);
  ASSERT_EQ(write_stamp(h, FileId{1, 2}, 2 * kStampUnit, "/" + std::string(4090, 'x')), 0);
  Stamp s;
  bool found = false;
  ASSERT_EQ(read_stamp(h, &s, &found), 0);
  EXPECT_TRUE(found);
  EXPECT_EQ(s.journal, "");
  ::close(h);
}

// One byte changed anywhere that the checksum covers, or a length that is
// not the stamp's: no stamp.
TEST(Stamp, ADamagedBlockOrAnotherLengthIsNoStamp) {
  struct Case {
    const char* name;
    std::int64_t at;  // from the start of the last block; -1: a byte appended
  };
  for (Case c : {Case{"mark", 0}, Case{"device", 20}, Case{"stamp length", 36},
                 Case{"path length", 44}, Case{"checksum", 52}, Case{"path", 61},
                 Case{"one byte more", -1}}) {
    TempDir dir;
    Handle h = open_file(dir / "D.LIS", "alpha\r\n\x1a");
    ASSERT_GE(h, 0);
    ASSERT_EQ(write_stamp(h, FileId{1, 2}, 2 * kStampUnit, "/tmp/TELVARN-1-2.JNL"), 0);
    if (c.at < 0) {
      ASSERT_EQ(::pwrite(h, "x", 1, 2 * kStampUnit), 1);
    } else {
      unsigned char b = 0;
      ASSERT_EQ(::pread(h, &b, 1, kStampUnit + c.at), 1);
      b ^= 0x40;
      ASSERT_EQ(::pwrite(h, &b, 1, kStampUnit + c.at), 1);
    }
    Stamp s;
    bool found = true;
    ASSERT_EQ(read_stamp(h, &s, &found), 0);
    EXPECT_FALSE(found) << c.name;
    ::close(h);
  }
}

// The readers' look: a stamped list is one cut short; an ordinary one, and
// one of a length that no stamp has, is whole.
TEST(Stamp, AReaderTellsAListCutShort) {
  TempDir dir;
  Handle h = open_file(dir / "CUT.LIS", "alpha\r\n\x1a");
  ASSERT_GE(h, 0);
  ASSERT_EQ(write_stamp(h, FileId{1, 2}, 2 * kStampUnit, ""), 0);
  ::close(h);
  harness::write_file(dir / "WHOLE.LIS", std::string(std::size_t(kStampUnit), 'a'));
  for (const char* name : {"CUT.LIS", "WHOLE.LIS"}) {
    TextFile f;
    open_read(f, dir / name);
    ASSERT_EQ(open_result(), 0);
    EXPECT_EQ(update_cut_short(f), std::string(name) == "CUT.LIS") << name;
    EXPECT_FALSE(error_pending());
    close(f);
    ASSERT_EQ(open_result(), 0);
  }
}

// ---- a directory's entries -------------------------------------------------

// Only a regular file of the running user is opened; a symbolic link to
// one, a FIFO and a directory are only looked at.
TEST(DirectoryEntries, OnlyARegularFileOfOursIsOpened) {
  TempDir dir;
  harness::write_file(dir / "OWN", "x");
  ASSERT_EQ(::symlink((dir / "OWN").c_str(), (dir / "LINK").c_str()), 0);
  ASSERT_EQ(::mkfifo((dir / "FIFO").c_str(), 0666), 0);
  ASSERT_EQ(::mkdir((dir / "DIR").c_str(), 0755), 0);
  Handle d = kNoHandle;
  ASSERT_EQ(plat_open_directory(dir.path, &d), 0);
  struct Case {
    const char* name;
    EntryKind kind;
  };
  for (Case c : {Case{"OWN", EntryKind::kOwnFile}, Case{"LINK", EntryKind::kOther},
                 Case{"FIFO", EntryKind::kOther}, Case{"DIR", EntryKind::kOther},
                 Case{"NONE", EntryKind::kNone}}) {
    EntryKind kind = EntryKind::kNone;
    Handle h = kNoHandle;
    FileId id;
    ASSERT_EQ(plat_open_own_entry(d, c.name, &kind, &h, &id), 0) << c.name;
    EXPECT_EQ(kind, c.kind) << c.name;
    EXPECT_EQ(h != kNoHandle, c.kind == EntryKind::kOwnFile) << c.name;
    if (h != kNoHandle) plat_close(h);
  }
  plat_close(d);
}

// A file made at a name that is taken fails; one made is readable by its
// owner alone, holds its head, and is removed only while it is the same
// file.
TEST(DirectoryEntries, AFileMadeThereIsRemovedOnlyWhileItIsTheSame) {
  TempDir dir;
  Handle d = kNoHandle;
  ASSERT_EQ(plat_open_directory(dir.path, &d), 0);
  Handle h = kNoHandle;
  FileId made;
  ASSERT_EQ(plat_create_entry(d, "J", "head", 4, &h, &made), 0);
  plat_close(h);
  EXPECT_EQ(harness::read_file(dir / "J"), "head");
  struct stat st {};
  ASSERT_EQ(::stat((dir / "J").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 077, 0u);
  FileId again;
  EXPECT_EQ(plat_create_entry(d, "J", "other", 5, &h, &again), kErrFileExists);
  EXPECT_EQ(harness::read_file(dir / "J"), "head");
  // Another file in its place is not removed.
  ASSERT_EQ(::rename((dir / "J").c_str(), (dir / "OLD").c_str()), 0);
  harness::write_file(dir / "J", "not it");
  EXPECT_EQ(plat_remove_entry(d, "J", made), kErrAccessDenied);
  EXPECT_EQ(harness::read_file(dir / "J"), "not it");
  ASSERT_EQ(::rename((dir / "OLD").c_str(), (dir / "J").c_str()), 0);
  EXPECT_EQ(plat_remove_entry(d, "J", made), 0);
  EXPECT_FALSE(harness::file_exists(dir / "J"));
  plat_close(d);
}

// A directory holds a file when any of its names is that file, whatever
// the name looked at first.
TEST(DirectoryEntries, ADirectoryHoldsAFileUnderAnyName) {
  TempDir dir;
  harness::write_file(dir / "A", "a");
  ASSERT_EQ(::mkdir((dir / "SUB").c_str(), 0755), 0);
  ASSERT_EQ(::link((dir / "A").c_str(), (dir / "SUB/B").c_str()), 0);
  struct stat st {};
  ASSERT_EQ(::stat((dir / "A").c_str(), &st), 0);
  const FileId id{std::uint64_t(st.st_dev), std::uint64_t(st.st_ino)};
  Handle sub = kNoHandle, top = kNoHandle;
  ASSERT_EQ(plat_open_directory(dir / "SUB", &sub), 0);
  ASSERT_EQ(plat_open_directory(dir.path, &top), 0);
  bool holds = false;
  EXPECT_EQ(plat_directory_holds(sub, id, "B", &holds), 0);
  EXPECT_TRUE(holds);
  EXPECT_EQ(plat_directory_holds(sub, id, nullptr, &holds), 0);
  EXPECT_TRUE(holds);
  EXPECT_EQ(plat_directory_holds(top, id, "SUB", &holds), 0);
  EXPECT_TRUE(holds) << "found as A";
  ASSERT_EQ(::unlink((dir / "A").c_str()), 0);
  EXPECT_EQ(plat_directory_holds(top, id, nullptr, &holds), 0);
  EXPECT_FALSE(holds);
  plat_close(sub);
  plat_close(top);
}

}  // namespace
