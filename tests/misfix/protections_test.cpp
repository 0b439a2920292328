// misfix --fix keeps the protections of the document it rewrites: its exact
// mode, its ACL and extended attributes, its owner and group; where one of
// them cannot be kept, nothing is written.  The ACLs and attributes are set
// and read with the system's own tools, as a user sets them.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "tests/support/harness.h"

namespace {

using Files = std::map<std::string, std::string>;

constexpr unsigned kNobody = 65534;
// A user with no name, in nobody's group.
constexpr unsigned kStranger = 4321;

const std::string kDictionary = harness::word_list({"cat", "sat", "the"});
const std::string kOld = "The catt sat.\r\n\x1a";
const std::string kNew = "The cat sat.\r\n\x1a";
const std::string kFixes = "catt cat\n";

bool have_tool(const std::string& path) { return ::access(path.c_str(), X_OK) == 0; }

harness::Run tool(const std::string& path, const std::vector<std::string>& args,
                  const harness::TempDir& dir) {
  return harness::run(path, args, dir.path);
}

// What the system's tools show of a file's protections: its ACL, with
// numeric ids, and every extended attribute, in hex.
std::string protections_of(const harness::TempDir& dir, const std::string& name) {
  harness::Run acl = tool("/usr/bin/getfacl", {"-n", name}, dir);
  harness::Run attributes = tool("/usr/bin/getfattr", {"-d", "-m", "-", "-e", "hex", name}, dir);
  struct stat st;
  EXPECT_EQ(::stat((dir / name).c_str(), &st), 0);
  return acl.out + attributes.out + "mode " + std::to_string(st.st_mode & 07777) + " owner " +
         std::to_string(st.st_uid) + ":" + std::to_string(st.st_gid) + "\n";
}

struct Scenario {
  harness::TempDir dir;
  Scenario() {
    harness::write_file(dir / "TELVARN.LIS", kDictionary);
    harness::write_file(dir / "doc.txt", kOld);
    harness::write_file(dir / "FIXES", kFixes);
  }
  harness::Run fix() const { return harness::run(MISFIX_EXE, {"--fix", "FIXES", "doc.txt"}, dir.path); }
  // The fix made by another user; the directory is opened to every user.
  harness::Run fix_as(unsigned uid, unsigned gid) const {
    EXPECT_EQ(::chmod(dir.path.c_str(), 0777), 0);
    return harness::run("/usr/bin/setpriv",
                        {"--reuid=" + std::to_string(uid), "--regid=" + std::to_string(gid),
                         "--clear-groups", MISFIX_EXE, "--fix", "FIXES", "doc.txt"},
                        dir.path);
  }
  Files with(const std::string& doc) const {
    return {{"TELVARN.LIS", kDictionary}, {"FIXES", kFixes}, {"doc.txt", doc}};
  }
};

#define NEEDS_ACL_TOOLS()                                                                  \
  do {                                                                                     \
    if (!have_tool("/usr/bin/setfacl") || !have_tool("/usr/bin/getfacl"))                 \
      GTEST_SKIP() << "setfacl and getfacl (Debian package acl) are not installed";        \
    if (!have_tool("/usr/bin/setfattr") || !have_tool("/usr/bin/getfattr"))               \
      GTEST_SKIP() << "setfattr and getfattr (Debian package attr) are not installed";     \
  } while (0)

#define NEEDS_ROOT()                                                                     \
  do {                                                                                   \
    if (::geteuid() != 0) GTEST_SKIP() << "runs misfix as other users: needs root";      \
    if (!have_tool("/usr/bin/setpriv"))                                                  \
      GTEST_SKIP() << "setpriv (Debian package util-linux) is not installed";            \
  } while (0)

// A 640 document with an ACL entry for another user and a user.* attribute
// keeps all three; so does one whose ACL mask gives the group more than its
// own entry.
TEST(Protections, AnAclAnAttributeAndTheExactModeAreKept) {
  NEEDS_ACL_TOOLS();
  for (const char* entry : {"u:65534:r", "u:65534:rw"}) {
    SCOPED_TRACE(entry);
    Scenario s;
    ASSERT_EQ(::chmod((s.dir / "doc.txt").c_str(), 0640), 0);
    if (tool("/usr/bin/setfacl", {"-m", entry, "doc.txt"}, s.dir).status != 0 ||
        tool("/usr/bin/setfattr", {"-n", "user.origin", "-v", "scanner", "doc.txt"}, s.dir).status != 0)
      GTEST_SKIP() << "the temporary directory's file system takes no ACL or user.* attribute";
    std::string before = protections_of(s.dir, "doc.txt");
    ASSERT_NE(before.find("user:65534:r"), std::string::npos) << before;
    ASSERT_NE(before.find("user.origin=0x"), std::string::npos) << before;
    harness::Run r = s.fix();
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(harness::read_file(s.dir / "doc.txt"), kNew);
    EXPECT_EQ(protections_of(s.dir, "doc.txt"), before);
  }
}

// An ACL that the directory gives every new file, and the document lacks,
// is not given to the document.
TEST(Protections, ADefaultAclOfTheDirectoryIsNotTaken) {
  NEEDS_ACL_TOOLS();
  Scenario s;
  ASSERT_EQ(::chmod((s.dir / "doc.txt").c_str(), 0600), 0);
  std::string before = protections_of(s.dir, "doc.txt");
  if (tool("/usr/bin/setfacl", {"-d", "-m", "u:65534:rwx", "."}, s.dir).status != 0)
    GTEST_SKIP() << "the temporary directory's file system takes no ACL";
  harness::Run r = s.fix();
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(harness::read_file(s.dir / "doc.txt"), kNew);
  EXPECT_EQ(protections_of(s.dir, "doc.txt"), before);
}

// An attribute that the user may not give (a file capability, which only
// root sets) stops the rewrite: nothing is written and the run says which.
TEST(Protections, AnAttributeThatCannotBeKeptWritesNothing) {
  NEEDS_ROOT();
  NEEDS_ACL_TOOLS();
  Scenario s;
  ASSERT_EQ(::chown((s.dir / "doc.txt").c_str(), kNobody, kNobody), 0);
  if (tool("/usr/bin/setfattr",
           {"-n", "security.capability", "-v", "0x0000000200000000000000000000000000000000",
            "doc.txt"},
           s.dir).status != 0)
    GTEST_SKIP() << "the temporary directory's file system takes no file capability";
  std::string before = protections_of(s.dir, "doc.txt");
  harness::Run r = s.fix_as(kNobody, kNobody);
  EXPECT_EQ(r.err,
            "misfix: doc.txt: cannot keep its extended attribute security.capability: "
            "Operation not permitted; the document is as it was\n");
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(harness::files_in(s.dir.path), s.with(kOld));
  EXPECT_EQ(protections_of(s.dir, "doc.txt"), before);
}

// Root and the owner rewrite a document with its owner and group kept.  A
// user who may write the document but is not its owner, or an owner who is
// not in its group, would leave a file of other hands, or with the group's
// permissions given to another group: nothing is written.
TEST(Protections, TheOwnerAndGroupAreKeptOrNothingIsWritten) {
  NEEDS_ROOT();
  struct Case {
    const char* name;
    unsigned doc_group;
    mode_t mode;
    bool as_root;
    unsigned uid, gid;
    const char* err;
  } cases[] = {
      {"root", kNobody, 0600, true, 0, 0, ""},
      {"the owner", kNobody, 0640, false, kNobody, kNobody, ""},
      {"a member of the group", kNobody, 0664, false, kStranger, kNobody,
       "misfix: doc.txt: cannot keep its owner: Operation not permitted; the document is as it "
       "was\n"},
      {"an owner outside the group", 0, 0640, false, kNobody, kNobody,
       "misfix: doc.txt: cannot keep its group: Operation not permitted; the document is as it "
       "was\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Scenario s;
    ASSERT_EQ(::chown((s.dir / "doc.txt").c_str(), kNobody, c.doc_group), 0);
    ASSERT_EQ(::chmod((s.dir / "doc.txt").c_str(), c.mode), 0);
    harness::Run r = c.as_root ? s.fix() : s.fix_as(c.uid, c.gid);
    EXPECT_EQ(r.err, c.err);
    bool written = std::string(c.err).empty();
    EXPECT_EQ(r.status, written ? 0 : 2);
    Files after = harness::files_in(s.dir.path);
    if (written) after.erase("doc.MIS");
    EXPECT_EQ(after, s.with(written ? kNew : kOld));
    struct stat st;
    ASSERT_EQ(::stat((s.dir / "doc.txt").c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, kNobody);
    EXPECT_EQ(st.st_gid, c.doc_group);
    EXPECT_EQ(st.st_mode & 07777, c.mode);
  }
}

// The list, made anew beside a document, is the runner's; one that is
// there keeps its own mode and attributes.
TEST(Protections, TheListKeepsItsOwnProtections) {
  NEEDS_ACL_TOOLS();
  Scenario s;
  harness::write_file(s.dir / "doc.MIS", harness::word_list({"catt"}));
  ASSERT_EQ(::chmod((s.dir / "doc.MIS").c_str(), 0600), 0);
  if (tool("/usr/bin/setfattr", {"-n", "user.kind", "-v", "list", "doc.MIS"}, s.dir).status != 0)
    GTEST_SKIP() << "the temporary directory's file system takes no user.* attribute";
  std::string before = protections_of(s.dir, "doc.MIS");
  harness::Run r = s.fix();
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(harness::read_file(s.dir / "doc.MIS"), harness::word_list({}));
  EXPECT_EQ(protections_of(s.dir, "doc.MIS"), before);
}

}  // namespace
