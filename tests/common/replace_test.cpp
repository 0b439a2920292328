// The one way a file of the user's is replaced: through its links, keeping
// its owner, mode and extended attributes, never over anything but a
// regular file, and clearing what killed runs left beside it (but nothing
// that is not provably such a leftover).
#include "common/replace.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <climits>

#include <map>
#include <string>
#include <vector>

#include "tests/support/harness.h"

namespace {

using namespace telvarn;
using harness::TempDir;
using Files = std::map<std::string, std::string>;

// Files are given to this user only when the tests run as root, since changing an owner needs that
// privilege.
constexpr uid_t kOtherUser = 65534;

// The null last argument means there is no earlier reading to compare with, so these calls cannot
// end in kChanged. The writer name must match the default in leftover_name, or the leftovers made
// here would count as another writer's.
Replacement replace(const std::string& path, std::string_view bytes) {
  return replace_file(path, bytes, "misfix", nullptr);
}

// Uses lstat, so a link is reported as itself and not as its target; the S_ISLNK checks depend on
// that. If the call fails, the test is marked failed and gets a zeroed struct.
struct stat looked_at(const std::string& path) {
  struct stat st {};
  EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
  return st;
}

// Every extended attribute of a file that this process can list.
std::map<std::string, std::string> attributes_of(const std::string& path) {
  std::map<std::string, std::string> out;
  std::string names(65536, '\0');
  ssize_t n = ::llistxattr(path.c_str(), names.data(), names.size());
  if (n < 0) return out;
  // The names come packed, each ended by a NUL, so the step is the name's length plus one: for
  // "user.a" and "user.b", n is 14 and at goes 0, 7, 14. An attribute with an empty value gives k
  // = 0 and is kept; one that cannot be read is left out.
  for (std::size_t at = 0; at < std::size_t(n);) {
    std::string name = names.c_str() + at;
    at += name.size() + 1;
    std::string value(65536, '\0');
    ssize_t k = ::lgetxattr(path.c_str(), name.c_str(), value.data(), value.size());
    if (k >= 0) out[name] = value.substr(0, std::size_t(k));
  }
  return out;
}

// Sets an attribute and takes it off again, so a file that passes carries nothing extra into the
// comparison that follows.
bool takes_user_attributes(const std::string& path) {
  return ::lsetxattr(path.c_str(), "user.probe", "1", 1, 0) == 0 &&
         ::lremovexattr(path.c_str(), "user.probe") == 0;
}

// The number of a process that has ended.
pid_t an_ended_process() {
  // The child ends at once, and waiting for it matters: until it is reaped, its number still
  // belongs to a zombie and would look like a living process.
  pid_t pid = ::fork();
  if (pid == 0) ::_exit(0);
  int status = 0;
  ::waitpid(pid, &status, 0);
  return pid;
}

// For example, "doc.txt" and process 123 give ".doc.txt.misfix-123".
std::string leftover_name(const std::string& of, pid_t pid, const std::string& writer = "misfix") {
  return "." + of + "." + writer + "-" + std::to_string(pid);
}

TEST(ReplaceFile, NewBytesInPlaceOfTheOldAndNothingBeside) {
  TempDir dir;
  harness::write_file(dir / "doc.txt", "old");
  // The inode number tells a new file from an old one rewritten in place, which would keep its
  // number.
  ino_t before = looked_at(dir / "doc.txt").st_ino;
  EXPECT_EQ(replace(dir / "doc.txt", "new").outcome, Replaced::kDone);
  EXPECT_EQ(harness::files_in(dir.path), (Files{{"doc.txt", "new"}}));
  EXPECT_NE(looked_at(dir / "doc.txt").st_ino, before);  // a new file took the name
}

TEST(ReplaceFile, WritesThroughASymlinkChain) {
  TempDir dir;
  ASSERT_EQ(::mkdir((dir / "sub").c_str(), 0755), 0);
  harness::write_file(dir / "sub/real.txt", "old");
  // One link holds a relative target, which counts from the link's own directory, and the other a
  // full path, so the chain needs both kinds of resolving.
  ASSERT_EQ(::symlink("sub/real.txt", (dir / "middle").c_str()), 0);
  ASSERT_EQ(::symlink((dir / "middle").c_str(), (dir / "first").c_str()), 0);
  EXPECT_EQ(replace(dir / "first", "new").outcome, Replaced::kDone);
  EXPECT_EQ(harness::read_file(dir / "sub/real.txt"), "new");
  EXPECT_TRUE(S_ISLNK(looked_at(dir / "first").st_mode));
  EXPECT_TRUE(S_ISLNK(looked_at(dir / "middle").st_mode));
  // files_in looks into subdirectories but does not list links, which is why the two links are
  // checked separately above.
  EXPECT_EQ(harness::files_in(dir.path), (Files{{"sub/real.txt", "new"}}));
}

TEST(ReplaceFile, ADanglingLinkCreatesItsTarget) {
  TempDir dir;
  ASSERT_EQ(::symlink("made.txt", (dir / "link").c_str()), 0);
  EXPECT_EQ(replace(dir / "link", "new").outcome, Replaced::kDone);
  EXPECT_TRUE(S_ISLNK(looked_at(dir / "link").st_mode));
  EXPECT_EQ(harness::read_file(dir / "made.txt"), "new");
}

// A private file's name is never followed: a link there, dangling or not,
// is refused and what it leads to is untouched; a file through a link in
// the directory's path is written where the directory really is.
TEST(ReplaceFile, APrivateFileNeverFollowsItsName) {
  TempDir dir;
  ASSERT_EQ(::mkdir((dir / "own").c_str(), 0700), 0);
  harness::write_file(dir / "victim", "old");
  ASSERT_EQ(::symlink((dir / "victim").c_str(), (dir / "own/PERSONAL.LIS").c_str()), 0);
  ASSERT_EQ(::symlink((dir / "made").c_str(), (dir / "own/INDEX").c_str()), 0);
  for (const char* name : {"own/PERSONAL.LIS", "own/INDEX"}) {
    Replacement r = replace_private_file(dir / name, "new", "misfix", nullptr);
    EXPECT_EQ(r.outcome, Replaced::kNotRegular) << name;
    EXPECT_TRUE(S_ISLNK(looked_at(dir / name).st_mode)) << name;
  }
  EXPECT_EQ(harness::read_file(dir / "victim"), "old");
  EXPECT_FALSE(harness::file_exists(dir / "made"));
  ASSERT_EQ(::symlink("own", (dir / "way").c_str()), 0);
  EXPECT_EQ(replace_private_file(dir / "way/NEW", "new", "misfix", nullptr).outcome,
            Replaced::kDone);
  EXPECT_EQ(harness::read_file(dir / "own/NEW"), "new");
}

TEST(ReplaceFile, WhereTheBytesLand) {
  TempDir dir;
  ASSERT_EQ(::mkdir((dir / "d").c_str(), 0755), 0);
  harness::write_file(dir / "d/file", "x");
  ASSERT_EQ(::symlink("d/file", (dir / "rel").c_str()), 0);
  // The target counts from d, where the link lies, so it comes out as d/nothing with the ".."
  // resolved. The two loop links below point at each other, so following them must end in an error
  // and not go on for ever.
  ASSERT_EQ(::symlink("../d/nothing", (dir / "d/dangling").c_str()), 0);
  ASSERT_EQ(::symlink("loop2", (dir / "loop1").c_str()), 0);
  ASSERT_EQ(::symlink("loop1", (dir / "loop2").c_str()), 0);
  struct Case {
    std::string name;
    int error;
    std::string target;
  } cases[] = {
      {dir / "d/file", 0, dir / "d/file"},
      {dir / "d/../d/./file", 0, dir / "d/file"},
      {dir / "rel", 0, dir / "d/file"},
      {dir / "d/dangling", 0, dir / "d/nothing"},
      {dir / "d/new", 0, dir / "d/new"},
      {dir / "loop1", kErrPathNotFound, ""},
      {dir / "missing/new", kErrPathNotFound, ""},
      {"", kErrFileNotFound, ""},
  };
  // A last name that does not exist is a valid target, as d/new shows, but a missing directory
  // before it is an error. The target is compared only on success.
  for (const Case& c : cases) {
    std::string target;
    EXPECT_EQ(plat_write_target(c.name, &target), c.error) << c.name;
    if (c.error == 0) {
      EXPECT_EQ(target, c.target) << c.name;
    }
  }
}

// A name as long as a directory takes still leaves room for the new file's
// name beside it.
TEST(ReplaceFile, TheLongestNameIsReplacedToo) {
  TempDir dir;
  // The usual form of the name beside it adds at least ten bytes: two dots, "misfix", a dash and a
  // digit. With a name of NAME_MAX bytes that would be too long to create, so the full name cannot
  // be used there.
  std::string name(NAME_MAX, 'n');
  harness::write_file(dir / name, "old");
  EXPECT_EQ(replace(dir / name, "new").outcome, Replaced::kDone);
  EXPECT_EQ(harness::files_in(dir.path), (Files{{name, "new"}}));
}

TEST(ReplaceFile, ANewFileHasTheModeOfAnyNewFile) {
  TempDir dir;
  // With this mask a new file gets 0666 less 027, which is 0640. The mask belongs to the whole
  // process, so it is put back before anything is checked.
  mode_t before = ::umask(027);
  Replacement r = replace(dir / "LIST.MIS", "\x1a");
  ::umask(before);
  EXPECT_EQ(r.outcome, Replaced::kDone);
  EXPECT_EQ(looked_at(dir / "LIST.MIS").st_mode & 07777, 0640u);
}

TEST(ReplaceFile, KeepsModeOwnerAndAttributes) {
  TempDir dir;
  std::string doc = dir / "doc.txt";
  harness::write_file(doc, "old");
  if (!takes_user_attributes(doc)) GTEST_SKIP() << "the temporary directory takes no user.* attributes";
  ASSERT_EQ(::lsetxattr(doc.c_str(), "user.note", "keep me", 7, 0), 0);
  // An attribute with an empty value is easily lost in copying; attributes_of lists it with an
  // empty string, so its loss would show.
  ASSERT_EQ(::lsetxattr(doc.c_str(), "user.empty", "", 0, 0), 0);
  const bool root = ::geteuid() == 0;
  if (root) {
    ASSERT_EQ(::lchown(doc.c_str(), kOtherUser, kOtherUser), 0);
  }
  // Set-id bits and a mode that leaves the owner no write.
  for (mode_t mode : {mode_t(0640), mode_t(0444), mode_t(02750), mode_t(0604)}) {
    // A change of owner can clear the set-id bits, so 02750 survives only if the new file gets its
    // mode after its owner. With 0444, an owner other than root could not open the old file for
    // writing, yet the replacement must still succeed.
    SCOPED_TRACE(mode);
    ASSERT_EQ(::chmod(doc.c_str(), mode), 0);
    // Taken anew in each round, because the file is a new one after every replacement.
    auto before = attributes_of(doc);
    struct stat was = looked_at(doc);
    EXPECT_EQ(replace(doc, "new").outcome, Replaced::kDone);
    struct stat now = looked_at(doc);
    EXPECT_EQ(now.st_mode & 07777, mode);
    EXPECT_EQ(now.st_uid, was.st_uid);
    EXPECT_EQ(now.st_gid, was.st_gid);
    EXPECT_EQ(attributes_of(doc), before);
    EXPECT_EQ(harness::files_in(dir.path), (Files{{"doc.txt", "new"}}));
  }
}

TEST(ReplaceFile, NeverTakesThePlaceOfAnythingButARegularFile) {
  TempDir dir;
  ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
  ASSERT_EQ(::mkdir((dir / "directory").c_str(), 0755), 0);
  // Opening a fifo for writing normally waits for a reader, so code that opened it before looking
  // at its kind could hang here.
  for (const char* name : {"fifo", "directory"}) {
    EXPECT_EQ(replace(dir / name, "new").outcome, Replaced::kNotRegular) << name;
  }
  EXPECT_TRUE(S_ISFIFO(looked_at(dir / "fifo").st_mode));
  EXPECT_TRUE(S_ISDIR(looked_at(dir / "directory").st_mode));
  // Neither the fifo nor the directory is listed by files_in, so an empty result means that no
  // half-made file stayed behind.
  EXPECT_TRUE(harness::files_in(dir.path).empty());
}

TEST(ReplaceFile, RefusesAFileChangedSinceItWasRead) {
  TempDir dir;
  harness::write_file(dir / "doc.txt", "old");
  Handle h = kNoHandle;
  // The state is taken from an open handle, as a reader of the file would take it, and is later
  // compared with the file found at replacement.
  ASSERT_EQ(plat_open_host_any(dir / "doc.txt", &h), 0);
  AsRead as_read{};
  ASSERT_EQ(plat_file_state(h, &as_read.state), 0);
  plat_close(h);
  as_read.bytes = "old";
  // The same state, other bytes: a file system whose times are coarse.
  AsRead other_bytes = as_read;
  // "odd" is as long as "old", so the size gives no hint and only comparing the bytes can find the
  // difference.
  other_bytes.bytes = "odd";
  EXPECT_EQ(replace_file(dir / "doc.txt", "new", "misfix", &other_bytes).outcome, Replaced::kChanged);
  EXPECT_EQ(harness::files_in(dir.path), (Files{{"doc.txt", "old"}}));
  // The refusal must have left the file as it was, since the same reading is now accepted.
  EXPECT_EQ(replace_file(dir / "doc.txt", "new", "misfix", &as_read).outcome, Replaced::kDone);
  EXPECT_EQ(harness::files_in(dir.path), (Files{{"doc.txt", "new"}}));
}

// A killed run's new file is cleared by the next replacement in its
// directory, whichever file it was for.
TEST(ReplaceFile, ALeftoverOfADeadWriterGoes) {
  TempDir dir;
  pid_t dead = an_ended_process();
  harness::write_file(dir / "doc.txt", "old");
  harness::write_file(dir / "other.txt", "other");
  harness::write_file(dir / leftover_name("doc.txt", dead), "half");
  harness::write_file(dir / leftover_name("other.txt", dead), "half");
  // The file this one was for does not exist, so clearing cannot depend on finding it.
  harness::write_file(dir / leftover_name("gone.txt", dead), "half");
  // This process's own number: an earlier run's, as a run replaces one file
  // at a time.
  harness::write_file(dir / leftover_name("doc.txt", ::getpid()), "half");
  EXPECT_EQ(replace(dir / "doc.txt", "new").outcome, Replaced::kDone);
  EXPECT_EQ(harness::files_in(dir.path), (Files{{"doc.txt", "new"}, {"other.txt", "other"}}));
}

TEST(ReplaceFile, SomeoneElsesFileStays) {
  TempDir dir;
  pid_t dead = an_ended_process();
  harness::write_file(dir / "doc.txt", "old");
  harness::write_file(dir / "precious", "precious");
  // Holds what the directory must contain after the replacement, hence "new" for doc.txt from the
  // start; keep adds each further file as it writes it.
  Files kept = {{"doc.txt", "new"}, {"precious", "precious"}};
  auto keep = [&](const std::string& name, const std::string& bytes) {
    harness::write_file(dir / name, bytes);
    kept[name] = bytes;
  };
  // A running writer's (the parent of this test runs); another writer's;
  // names not of the form.
  keep(leftover_name("doc.txt", ::getppid()), "running");
  keep(leftover_name("doc.txt", dead, "dictmake"), "another writer's");
  std::string number = std::to_string(dead);
  // In turn: no number, a letter after the digits, zero, which is no process's number, no leading
  // dot, no file name, no dot before the writer, and a number beyond a 32-bit process number.
  for (const std::string& name : std::vector<std::string>{
           ".doc.txt.misfix-", ".doc.txt.misfix-12x", ".doc.txt.misfix-0", "doc.txt.misfix-" + number,
           "..misfix-" + number, ".doc.txtmisfix-" + number, ".doc.txt.misfix-99999999999"})
    keep(name, "not of the form");
  // A second link to a file, and a link to one.
  std::string linked = leftover_name("precious", dead);
  // The name has the right form and its writer is dead, so only the link count of two tells this
  // file from a leftover.
  ASSERT_EQ(::link((dir / "precious").c_str(), (dir / linked).c_str()), 0);
  kept[linked] = "precious";
  ASSERT_EQ(::symlink("precious", (dir / leftover_name("link", dead)).c_str()), 0);
  ASSERT_EQ(::mkdir((dir / leftover_name("directory", dead)).c_str(), 0700), 0);
  // Another user's, beside a file of ours.
  if (::geteuid() == 0) {
    // Name and writer would both allow removal, and root has the right to delete the file, so only
    // a comparison of owners keeps it.
    std::string theirs = leftover_name("doc.txt", dead);
    keep(theirs, "theirs");
    ASSERT_EQ(::lchown((dir / theirs).c_str(), kOtherUser, kOtherUser), 0);
  }
  EXPECT_EQ(replace(dir / "doc.txt", "new").outcome, Replaced::kDone);
  EXPECT_EQ(harness::files_in(dir.path), kept);
  // The link and the directory do not appear in files_in, so the comparison above would not notice
  // if they were gone.
  EXPECT_TRUE(S_ISLNK(looked_at(dir / leftover_name("link", dead)).st_mode));
  EXPECT_TRUE(S_ISDIR(looked_at(dir / leftover_name("directory", dead)).st_mode));
}

}  // namespace
