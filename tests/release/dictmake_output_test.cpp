// dictmake -o: the output replaced as every file of the suite is, through
// its links, keeping what the old output had, never touching a file of the
// user's beside it; a stream (/dev/stdout) written into.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "tests/support/faults.h"
#include "tests/support/harness.h"

namespace {

using harness::TempDir;
using Files = std::map<std::string, std::string>;

const std::string kWords = "pear\nApple\n";
const std::string kDictionary = harness::word_list({"apple", "pear"});

harness::Run dictmake(const std::vector<std::string>& args, const TempDir& dir,
                      std::vector<std::string> faults = {}) {
  harness::Options o = faults.empty() ? harness::Options{} : harness::with_faults(std::move(faults));
  o.env = {"PATH=/usr/bin:/bin"};
  return harness::run(DICTMAKE_EXE, args, dir.path, o);
}

struct stat looked_at(const std::string& path) {
  struct stat st {};
  EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
  return st;
}

TEST(DictmakeOutput, WritesThroughASymlink) {
  TempDir dir;
  harness::write_file(dir / "words", kWords);
  harness::write_file(dir / "real.lis", "old");
  ASSERT_EQ(::symlink("real.lis", (dir / "out.lis").c_str()), 0);
  ASSERT_EQ(::symlink("made.lis", (dir / "dangling.lis").c_str()), 0);
  for (const char* output : {"out.lis", "dangling.lis"}) {
    harness::Run r = dictmake({"-o", output, "words"}, dir);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_TRUE(S_ISLNK(looked_at(dir / output).st_mode)) << output;
  }
  EXPECT_EQ(harness::files_in(dir.path),
            (Files{{"words", kWords}, {"real.lis", kDictionary}, {"made.lis", kDictionary}}));
}

// A file of the user's under the name the output was once written beside
// is never touched, whether the output is written or fails.
TEST(DictmakeOutput, NeverTouchesAPartialFileOfTheUsers) {
  TempDir dir;
  harness::write_file(dir / "words", kWords);
  harness::write_file(dir / "out.lis.dictmake-partial", "the user's own");
  harness::write_file(dir / "out.lis", "old");
  harness::Run failed = dictmake({"-o", "out.lis", "words"}, dir,
                                 {"FAULT_CALL=write", "FAULT_NTH=1", "FAULT_ERRNO=ENOSPC"});
  EXPECT_EQ(failed.status, 2);
  EXPECT_EQ(failed.err, "dictmake: cannot write out.lis: No space left on device\n");
  EXPECT_EQ(harness::files_in(dir.path),
            (Files{{"words", kWords}, {"out.lis", "old"}, {"out.lis.dictmake-partial", "the user's own"}}));
  harness::Run r = dictmake({"-o", "out.lis", "words"}, dir);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(harness::files_in(dir.path),
            (Files{{"words", kWords}, {"out.lis", kDictionary},
                   {"out.lis.dictmake-partial", "the user's own"}}));
}

// An output that is there keeps its mode and attributes; a new one has the
// mode any new file has.
TEST(DictmakeOutput, KeepsWhatTheOldOutputHad) {
  TempDir dir;
  harness::write_file(dir / "words", kWords);
  harness::write_file(dir / "out.lis", "old");
  ASSERT_EQ(::chmod((dir / "out.lis").c_str(), 0640), 0);
  bool attributes = ::lsetxattr((dir / "out.lis").c_str(), "user.kind", "names", 5, 0) == 0;
  EXPECT_EQ(dictmake({"-o", "out.lis", "words"}, dir).status, 0);
  EXPECT_EQ(dictmake({"-o", "new.lis", "words"}, dir).status, 0);
  EXPECT_EQ(harness::read_file(dir / "out.lis"), kDictionary);
  EXPECT_EQ(looked_at(dir / "out.lis").st_mode & 07777, 0640u);
  if (attributes) {
    char value[16] = {};
    EXPECT_EQ(::lgetxattr((dir / "out.lis").c_str(), "user.kind", value, sizeof value), 5);
    EXPECT_STREQ(value, "names");
  }
  mode_t mask = ::umask(0);
  ::umask(mask);
  EXPECT_EQ(looked_at(dir / "new.lis").st_mode & 07777, 0666u & ~mask);
}

// Killed at any call, dictmake leaves the old output or the new one, with
// nothing readable by others beside it, and the next run clears what is
// left, also where the file system makes no file without a name.
TEST(DictmakeOutput, AKillLeavesTheOldOrTheNewAndTheNextRunClearsWhatIsLeft) {
  for (bool named : {false, true}) {
    SCOPED_TRACE(named ? "a named new file" : "a new file without a name");
    std::vector<std::string> mode;
    if (named) mode.push_back("FAULT_NO_TMPFILE=1");
    auto with = [&](std::vector<std::string> faults) {
      faults.insert(faults.end(), mode.begin(), mode.end());
      return faults;
    };
    TempDir counter;
    int count = 0;
    {
      TempDir dir;
      harness::write_file(dir / "words", kWords);
      dictmake({"-o", "out.lis", "words"}, dir,
               with({"FAULT_CALL=any", "FAULT_COUNT_FILE=" + (counter / "n")}));
      count = std::stoi(harness::read_file(counter / "n"));
    }
    for (int n = 1; n <= count; ++n) {
      TempDir dir;
      harness::write_file(dir / "words", kWords);
      harness::write_file(dir / "out.lis", "old");
      ASSERT_EQ(::chmod((dir / "out.lis").c_str(), 0600), 0);
      harness::Run r = dictmake({"-o", "out.lis", "words"}, dir,
                                with({"FAULT_CALL=any", "FAULT_NTH=" + std::to_string(n),
                                      "FAULT_ACTION=kill"}));
      EXPECT_EQ(r.status, 128 + 9) << "call " << n;
      std::string out = harness::read_file(dir / "out.lis");
      EXPECT_TRUE(out == "old" || out == kDictionary) << "call " << n;
      for (const auto& e : std::filesystem::directory_iterator(dir.path)) {
        if (e.path().filename() == "words") continue;
        EXPECT_EQ(looked_at(e.path().string()).st_mode & 077, 0u) << e.path() << ", call " << n;
      }
      EXPECT_EQ(dictmake({"-o", "out.lis", "words"}, dir, mode).status, 0);
      EXPECT_EQ(harness::files_in(dir.path), (Files{{"words", kWords}, {"out.lis", kDictionary}}))
          << "call " << n;
    }
  }
}

// A stream is written into as standard output is: /dev/stdout, /dev/null.
TEST(DictmakeOutput, AStreamIsWrittenInto) {
  TempDir dir;
  harness::write_file(dir / "words", kWords);
  harness::Run r = dictmake({"-o", "/dev/stdout", "words"}, dir);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, kDictionary);
  r = dictmake({"-o", "/dev/null", "words"}, dir);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(S_ISCHR(looked_at("/dev/null").st_mode));
  EXPECT_EQ(harness::files_in(dir.path), (Files{{"words", kWords}}));
}

}  // namespace
