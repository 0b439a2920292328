// The Debian package, built from this build tree with cpack, unpacked into
// a root where nothing else is installed, and used from there: the programs
// run by their paths in that tree with no help from PATH, and find their
// dictionary through its relative data path.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>

#include "tests/release/release_support.h"
#include "tests/support/harness.h"
#include "tests/support/outputs.h"

namespace {

using harness::TempDir;

class Package : public ::testing::Test {
 protected:
  void SetUp() override {
    if (release::find_tool("dpkg-deb").empty() || release::find_tool("dpkg-shlibdeps").empty())
      GTEST_SKIP() << "dpkg-deb or dpkg-shlibdeps is missing (package dpkg-dev)";
    harness::Run r = harness::run(CPACK_EXE, {"-G", "DEB", "--config", BUILD_DIR "/CPackConfig.cmake",
                                              "-B", work.path},
                                  work.path, release::tool_options());
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    for (const auto& [name, bytes] : harness::files_in(work.path))
      if (name.find('/') == std::string::npos && name.ends_with(".deb")) deb = work / name;
    ASSERT_FALSE(deb.empty()) << "no package written";
  }

  harness::Run tool(const std::string& name, const std::vector<std::string>& args) {
    return harness::run(release::find_tool(name), args, work.path, release::tool_options());
  }

  TempDir work;
  std::string deb;
};

TEST_F(Package, InstallsUnderUsrAndChecksTheSampleFromAnotherDirectory) {
  harness::Run fields = tool("dpkg-deb", {"-f", deb, "Package", "Depends"});
  EXPECT_EQ(fields.status, 0);
  EXPECT_EQ(fields.out.rfind("Package: telvarn\nDepends: ", 0), 0u) << fields.out;
  EXPECT_NE(fields.out.find("libc6"), std::string::npos) << "dependencies from shlibdeps";

  TempDir root;
  ASSERT_EQ(tool("dpkg-deb", {"-x", deb, root.path}).status, 0);
  std::set<std::string> names;
  for (const auto& [name, bytes] : harness::files_in(root.path)) names.insert(name);
  for (const char* expected :
       {"usr/bin/telvarn", "usr/bin/misfix", "usr/bin/dictupdate", "usr/bin/dictcheck",
        "usr/bin/dictmake", "usr/share/telvarn/TELVARN.LIS", "usr/share/telvarn/TELVARN.FRQ",
        "usr/share/man/man1/telvarn.1.gz", "usr/share/man/man1/misfix.1.gz",
        "usr/share/man/man1/dictmake.1.gz", "usr/share/doc/telvarn/copyright",
        "usr/share/doc/telvarn/LETTER.TXT", "usr/share/doc/telvarn/README.md"})
    EXPECT_EQ(names.count(expected), 1u) << expected;
  for (const std::string& name : names)
    EXPECT_EQ(name.rfind("usr/", 0), 0u) << name << " lies outside /usr";
  EXPECT_NE(harness::read_file(root / "usr/share/doc/telvarn/copyright")
                .find(harness::read_file(release::source_path("data/TELVARN.LIS.copyright"))),
            std::string::npos);

  // The sample, copied from the documentation, checked in a home directory.
  TempDir home;
  std::string letter = harness::read_file(root / "usr/share/doc/telvarn/LETTER.TXT");
  harness::write_file(home / "LETTER.TXT", letter);
  harness::Options o;
  o.env = {"PATH=/nonexistent"};
  harness::Run r = harness::run(root / "usr/bin/telvarn", {"LETTER.TXT"}, home.path, o);
  release::expect_sample_checked(r, home.path, letter);

  // misfix finds the same dictionary, and the word data beside it.
  harness::Run m = harness::run(root / "usr/bin/misfix", {"-l", "-n", "1", "LETTER.TXT"},
                                home.path, o);
  EXPECT_EQ(m.status, 1) << m.err;
  EXPECT_EQ(m.err, "");
  EXPECT_EQ(m.out.rfind("LETTER.TXT:3:53: recieved: received\n", 0), 0u) << m.out;
}

// No error, and, with the informational tags shown (-I), none of the
// hardening tags (hardening-no-bindnow, hardening-no-fortify-functions, ...)
// where the build has the hardening flags.
TEST_F(Package, LintianReportsNoErrorsAndNoHardeningTag) {
  if (release::find_tool("lintian").empty()) GTEST_SKIP() << "lintian is missing";
  harness::Run r = tool("lintian", {"-I", "--no-tag-display-limit", deb});
  std::string errors;
  std::string hardening;
  for (std::size_t at = 0; at < r.out.size();) {
    std::size_t end = r.out.find('\n', at);
    if (end == std::string::npos) end = r.out.size();
    std::string line = r.out.substr(at, end - at);
    if (line.rfind("E: ", 0) == 0) errors += line + "\n";
    if (line.find(": hardening-") != std::string::npos) hardening += line + "\n";
    at = end + 1;
  }
  EXPECT_EQ(errors, "") << r.out << r.err;
  if (TELVARN_HARDENED) {
    EXPECT_EQ(hardening, "") << r.out << r.err;
  }
}

}  // namespace
