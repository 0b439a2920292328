// `cmake --install` into a fresh prefix, then the suite used from there as a
// user would: the programs on PATH, the documents somewhere else.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "tests/release/release_support.h"
#include "tests/support/harness.h"
#include "tests/support/outputs.h"

namespace {

using harness::TempDir;

using release::kLetterMisspellings;

class Installed : public ::testing::Test {
 protected:
  void SetUp() override {
    harness::Run r = harness::run(CMAKE_EXE, {"--install", BUILD_DIR, "--prefix", prefix.path},
                         prefix.path, release::tool_options());
    ASSERT_EQ(r.status, 0) << r.out << r.err;
  }

  std::string bin(const std::string& name) const { return prefix / ("bin/" + name); }

  // A user's environment: a directory without the dictionary first, then
  // the installed programs, then the system's.
  harness::Options user_env(const TempDir& home) const {
    harness::Options o;
    o.env = {"PATH=" + (home / "nothing-here") + ":" + (prefix / "bin") + ":/usr/bin:/bin"};
    return o;
  }

  TempDir prefix;
};

// A file as gzip gives it back.
std::string gunzipped(const std::string& path) {
  harness::Run r = harness::run(release::find_tool("gzip"), {"-dc", path}, "/",
                                release::tool_options());
  EXPECT_EQ(r.status, 0) << path;
  return r.out;
}

TEST_F(Installed, PutsEachFileWhereLinuxKeepsIt) {
  std::set<std::string> expected = {
      "bin/telvarn",
      "bin/dictmake",
      "share/telvarn/TELVARN.LIS",
      "share/man/man1/telvarn.1.gz",
      "share/man/man1/dictupdate.1.gz",
      "share/man/man1/dictcheck.1.gz",
      "share/man/man1/dictmake.1.gz",
      "share/doc/telvarn/TELVARN.LIS.copyright",
      "share/doc/telvarn/LETTER.TXT",
      "share/doc/telvarn/README.md",
      "share/doc/telvarn/copyright",
      "share/doc/telvarn/changelog.gz",
      "bin/misfix",
      "share/telvarn/TELVARN.FRQ",
      "share/man/man1/misfix.1.gz",
      "share/doc/telvarn/TELVARN.FRQ.copyright",
  };
  expected.insert("bin/dictupdate");
  expected.insert("bin/dictcheck");
  std::map<std::string, std::string> files = harness::files_in(prefix.path);
  std::set<std::string> names;
  for (const auto& [name, bytes] : files) names.insert(name);
  EXPECT_EQ(names, expected);

  const std::map<std::string, std::string> copies = {
      {"share/telvarn/TELVARN.LIS", "data/TELVARN.LIS"},
      {"share/doc/telvarn/TELVARN.LIS.copyright", "data/TELVARN.LIS.copyright"},
      {"share/doc/telvarn/LETTER.TXT", "sample/LETTER.TXT"},
      {"share/doc/telvarn/README.md", "README.md"},
      {"share/telvarn/TELVARN.FRQ", "data/TELVARN.FRQ"},
      {"share/doc/telvarn/TELVARN.FRQ.copyright", "data/TELVARN.FRQ.copyright"},
  };
  for (const auto& [installed, source] : copies)
    EXPECT_TRUE(files[installed] == harness::read_file(release::source_path(source)))
        << installed << " differs from " << source;
  for (const char* page : {"telvarn", "misfix", "dictupdate", "dictcheck", "dictmake"})
    EXPECT_TRUE(gunzipped(prefix / ("share/man/man1/" + std::string(page) + ".1.gz")) ==
                harness::read_file(release::source_path("man/" + std::string(page) + ".1")))
        << page;
  // The package's copyright holds the dictionary's.
  EXPECT_NE(files["share/doc/telvarn/copyright"].find(
                harness::read_file(release::source_path("data/TELVARN.LIS.copyright"))),
            std::string::npos);
  for (const char* program :
       {"bin/telvarn", "bin/misfix", "bin/dictupdate", "bin/dictcheck", "bin/dictmake"})
    if (names.count(program) != 0) {
      EXPECT_EQ(access((prefix / program).c_str(), X_OK), 0) << program;
    }
}

TEST_F(Installed, MisfixFindsTheInstalledDictionaryAndItsDataAlongPath) {
  TempDir home;
  std::string letter = harness::read_file(release::source_path("sample/LETTER.TXT"));
  harness::write_file(home / "LETTER.TXT", letter);
  harness::Run r = harness::run(bin("misfix"), {"-l", "-n", "1", "LETTER.TXT"}, home.path,
                                user_env(home));
  EXPECT_EQ(r.out,
            "LETTER.TXT:3:53: recieved: received\n"
            "LETTER.TXT:8:15: seperate: separate\n"
            "LETTER.TXT:10:67: definately: definitely\n"
            "LETTER.TXT:14:19: accomodate: accommodate\n"
            "LETTER.TXT:18:6: Quennell: Quell\n"
            "LETTER.TXT:20:17: untill: until\n");
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.status, 1);
}

// A copy of the dictionary with no data beside it, found in the current
// directory or named with -d, is served by the data installed with the
// program: "persue" gets "pursue" first, not the rarer "peruse".
TEST_F(Installed, TheInstalledDataServesACopiedDictionary) {
  TempDir home;
  std::string dictionary = harness::read_file(release::source_path("data/TELVARN.LIS"));
  harness::write_file(home / "TELVARN.LIS", dictionary);
  harness::write_file(home / "doc.txt", "persue\r\n");
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"-l", "-n", "2", "doc.txt"},
        std::vector<std::string>{"-l", "-n", "2", "-d", "TELVARN.LIS", "doc.txt"}}) {
    harness::Run r = harness::run(bin("misfix"), args, home.path, user_env(home));
    EXPECT_EQ(r.out, "doc.txt:1:1: persue: pursue, peruse\n") << args.size();
    EXPECT_EQ(r.status, 1);
  }
}

TEST_F(Installed, CheckerFindsTheInstalledDictionaryAlongPath) {
  TempDir home;
  std::string letter = harness::read_file(release::source_path("sample/LETTER.TXT"));
  harness::write_file(home / "LETTER.TXT", letter);
  harness::Run r = harness::run(bin("telvarn"), {"LETTER.TXT"}, home.path, user_env(home));
  release::expect_sample_checked(r, home.path, letter);
}

// Run by its full path with the prefix nowhere on PATH, the checker finds
// the dictionary in ../share/telvarn from its own directory.
TEST_F(Installed, CheckerOffPathFindsItsOwnDictionary) {
  TempDir home;
  std::string letter = harness::read_file(release::source_path("sample/LETTER.TXT"));
  harness::write_file(home / "LETTER.TXT", letter);
  harness::Options o;
  o.env = {"PATH=/usr/bin:/bin"};
  harness::Run r = harness::run(bin("telvarn"), {"LETTER.TXT"}, home.path, o);
  release::expect_sample_checked(r, home.path, letter);
}

// The walk-through of the README: check the letter, prune the list to the
// name that is right and a word of the letter to be flagged from now on
// (typed with printf, LF line ends), update a copy of the dictionary in the
// current directory, and check again: the copy comes before the installed
// dictionary.
TEST_F(Installed, PrunedListUpdatesALocalCopyThatTheCheckerThenUses) {
  TempDir home;
  std::string letter = harness::read_file(release::source_path("sample/LETTER.TXT"));
  std::string dictionary = harness::read_file(prefix / "share/telvarn/TELVARN.LIS");
  harness::write_file(home / "LETTER.TXT", letter);
  harness::write_file(home / "TELVARN.LIS", dictionary);
  harness::write_file(home / "LETTER.MIS", "lend\nquennell\n");

  harness::Run update = harness::run(bin("dictupdate"), {"LETTER.MIS"}, home.path, user_env(home));
  EXPECT_EQ(update.status, 0);
  EXPECT_EQ(update.err, "");
  EXPECT_EQ(harness::visible(update.out),
            harness::visible("Opening file :  LETTER.MIS\r\n"
                             "Opening file: TELVARN.LIS\r\n"
                             "UPDATING\r\n"
                             "\r\n"
                             "Deleting word  lend\r\n"));
  // The listed word the dictionary holds goes, the other goes in before the
  // first greater entry; once the list is used up, the rest of the old file
  // is copied as it stands, its Ctrl-Z included, and the end mark follows.
  std::size_t lend = dictionary.find("\r\nlend\r\n");
  std::size_t at = dictionary.find("\r\nquentin\r\n");
  ASSERT_NE(lend, std::string::npos);
  ASSERT_NE(at, std::string::npos);
  std::string updated = dictionary.substr(0, lend + 2) + dictionary.substr(lend + 8, at - lend - 6) +
                        "quennell\r\n" + dictionary.substr(at + 2) +
                        std::string("\x1a\x00\r\n", 4);
  EXPECT_TRUE(harness::read_file(home / "TELVARN.LIS") == updated)
      << "TELVARN.LIS is not the old dictionary with quennell inserted";

  harness::Run check = harness::run(bin("dictcheck"), {}, home.path, user_env(home));
  EXPECT_EQ(check.status, 0);
  std::size_t words = 0;
  for (std::size_t p = 0; (p = dictionary.find("\r\n", p)) != std::string::npos; p += 2) ++words;
  EXPECT_EQ(harness::visible(check.out),
            harness::visible("CHECKING  TELVARN.LIS\r\nDictionary contains " +
                             std::to_string(words) + " words.\r\n"));

  harness::Run again = harness::run(bin("telvarn"), {"LETTER.TXT"}, home.path, user_env(home));
  EXPECT_EQ(again.status, 0);
  EXPECT_EQ(harness::visible(again.out),
            harness::visible(harness::complete_output("LETTER.TXT", 224, 152, 6)));
  std::vector<std::string> misspellings = kLetterMisspellings;
  std::erase(misspellings, "quennell");
  misspellings.insert(misspellings.begin() + 2, "lend");
  EXPECT_EQ(harness::files_in(home.path),
            (std::map<std::string, std::string>{
                {"LETTER.TXT", letter},
                {"TELVARN.LIS", updated},
                {"LETTER.MIS", harness::word_list(misspellings)}}));
}

}  // namespace
