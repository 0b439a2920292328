// The safe rewrite of a file misfix has read: the new bytes in place with the
// old mode, a symlink followed, and nothing written when the file changed
// since it was read.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include "common/replace.h"
#include "misfix/engine/files.h"
#include "tests/support/harness.h"

namespace {

using misfix::ReadFile;
using telvarn::Replaced;

// Replaces the file that was read, as misfix does.
telvarn::Replacement replace_read_file(const ReadFile& f, std::string_view bytes) {
  telvarn::AsRead as_read{f.state, f.bytes};
  return telvarn::replace_file(f.path, bytes, "misfix", &as_read);
}

TEST(Rewrite, NewBytesOldModeNoFileLeftBeside) {
  harness::TempDir dir;
  harness::write_file(dir / "doc.txt", "old\r\n\x1a");
  ASSERT_EQ(::chmod((dir / "doc.txt").c_str(), 0640), 0);
  ReadFile f;
  ASSERT_EQ(misfix::read_whole_file(dir / "doc.txt", f), 0);
  EXPECT_EQ(f.bytes, "old\r\n\x1a");
  auto r = replace_read_file(f, "new\r\n\x1a");
  EXPECT_EQ(r.outcome, Replaced::kDone);
  EXPECT_EQ(harness::files_in(dir.path), (std::map<std::string, std::string>{{"doc.txt", "new\r\n\x1a"}}));
  struct stat st;
  ASSERT_EQ(::stat((dir / "doc.txt").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
}

TEST(Rewrite, FollowsASymlinkToItsFile) {
  harness::TempDir dir;
  harness::write_file(dir / "real.txt", "old");
  ASSERT_EQ(::symlink("real.txt", (dir / "link.txt").c_str()), 0);
  ReadFile f;
  ASSERT_EQ(misfix::read_whole_file(dir / "link.txt", f), 0);
  EXPECT_EQ(replace_read_file(f, "new").outcome, Replaced::kDone);
  EXPECT_EQ(harness::read_file(dir / "real.txt"), "new");
  char target[64] = {};
  ASSERT_GT(::readlink((dir / "link.txt").c_str(), target, sizeof target - 1), 0);
  EXPECT_STREQ(target, "real.txt");
}

TEST(Rewrite, RefusesAFileChangedSinceItWasRead) {
  harness::TempDir dir;
  harness::write_file(dir / "doc.txt", "old");
  ReadFile f;
  ASSERT_EQ(misfix::read_whole_file(dir / "doc.txt", f), 0);
  // Another program writes it: same size, other bytes.
  harness::write_file(dir / "doc.txt", "odd");
  auto r = replace_read_file(f, "new");
  EXPECT_EQ(r.outcome, Replaced::kChanged);
  EXPECT_EQ(harness::files_in(dir.path), (std::map<std::string, std::string>{{"doc.txt", "odd"}}));
  // And one that removed it.
  ASSERT_EQ(::unlink((dir / "doc.txt").c_str()), 0);
  EXPECT_EQ(replace_read_file(f, "new").outcome, Replaced::kChanged);
  EXPECT_TRUE(harness::files_in(dir.path).empty());
}

TEST(Rewrite, ANewFileWithoutAnOldOne) {
  harness::TempDir dir;
  auto r = telvarn::replace_file(dir / "LIST.MIS", "\x1a", "misfix", nullptr);
  EXPECT_EQ(r.outcome, Replaced::kDone);
  EXPECT_EQ(harness::read_file(dir / "LIST.MIS"), "\x1a");
}

}  // namespace
