// tools/makedict: any word list in, a dictionary the checker can use out.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "tests/release/release_support.h"
#include "tests/support/harness.h"

namespace {

using harness::TempDir;

harness::Run makedict(const std::vector<std::string>& args, const std::string& cwd,
             const std::string& input = "") {
  std::vector<std::string> argv{release::source_path("tools/makedict")};
  argv.insert(argv.end(), args.begin(), args.end());
  harness::Options o;
  o.env = {"PATH=/usr/bin:/bin"};
  o.input = input;
  return harness::run("/bin/sh", argv, cwd, o);
}

// Each line of the input, and what becomes of it.
const std::string kCraftedInput =
    "Zebra\r\n"                // CR LF line end; folded
    "apple\n"                  // LF line end
    "Apple\r\n"                // the same word again once folded
    "APPLE\n"
    "dog's\r\n"                // inner apostrophe: kept
    "dogs\n"
    "dog\n"
    "'tis\n"                   // apostrophe at an edge: dropped
    "tis'\n"
    "don''t\n"                 // two apostrophes in a row: dropped
    "rock'n'roll\n"
    "a\n"                      // one letter: never looked up, dropped
    "I\r\n"
    "ox\n"                     // two letters: kept
    "abcdefghijklmnop\n"       // 16 letters: kept
    "abcdefghijklmnopq\n"      // longer: what the checker makes of it, its
    "Straightforwardly\n"      // first 16 characters, less an apostrophe
    "internationalization\n"   // left at the end
    "acknowledgement's\n"
    "abcdefghijklmn'op\n"
    "caf\xc3\xa9\n"            // UTF-8 accented letter: the line goes
    "na\xefve\r\n"             // Latin-1 accented letter: the line goes
    "cafe\n"
    "two words\n"              // a blank, a hyphen, a digit, a TAB: dropped
    "well-known\n"
    "x1\n"
    "tab\t\n"
    "mid\rcr\n" +              // a CR that is no line end: dropped
    std::string("nul\0byte\n", 9) +  // a NUL byte: dropped
    "\n"                       // empty lines: dropped
    "\r\n"
    "can't\n"
    "cant\r\n"
    "can\n"
    "last";                    // no line end at all: kept

const std::string kCraftedDictionary = harness::word_list(
    {"abcdefghijklmn'o", "abcdefghijklmnop", "acknowledgement", "apple", "cafe",
     "can", "can't", "cant", "dog", "dog's", "dogs", "internationaliza", "last",
     "ox", "rock'n'roll", "straightforwardl", "zebra"});

TEST(Makedict, MakesASortedWordListOfCheckerWords) {
  TempDir dir;
  harness::write_file(dir / "WORDS", kCraftedInput);
  harness::Run r = makedict({"WORDS"}, dir.path);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(harness::visible(r.out), harness::visible(kCraftedDictionary));
  EXPECT_EQ(harness::files_in(dir.path),
            (std::map<std::string, std::string>{{"WORDS", kCraftedInput}}));
}

TEST(Makedict, ReadsStandardInputWithoutAnArgument) {
  TempDir dir;
  harness::Run r = makedict({}, dir.path, kCraftedInput);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(harness::visible(r.out), harness::visible(kCraftedDictionary));
  EXPECT_TRUE(harness::files_in(dir.path).empty());
}

TEST(Makedict, GivesTheSameDictionaryBackFromADictionary) {
  // The Ctrl-Z line of a dictionary is a stray byte and goes, so a
  // dictionary is its own word list.
  TempDir dir;
  harness::write_file(dir / "TELVARN.LIS", kCraftedDictionary);
  harness::Run r = makedict({"TELVARN.LIS"}, dir.path);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(harness::visible(r.out), harness::visible(kCraftedDictionary));
}

TEST(Makedict, MakesTheEmptyDictionaryFromNoWords) {
  TempDir dir;
  harness::Run r = makedict({}, dir.path, "a\n1\n\n");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(harness::visible(r.out), "<^Z>");
}

TEST(Makedict, FailsWithoutOutputOnAMissingInputOrTooManyArguments) {
  TempDir dir;
  harness::Run missing = makedict({"NOSUCH"}, dir.path);
  EXPECT_EQ(missing.status, 1);
  EXPECT_EQ(missing.out, "");
  EXPECT_NE(missing.err, "");
  harness::write_file(dir / "A", "word\n");
  harness::Run two = makedict({"A", "A"}, dir.path);
  EXPECT_EQ(two.status, 2);
  EXPECT_EQ(two.out, "");
  EXPECT_EQ(harness::files_in(dir.path),
            (std::map<std::string, std::string>{{"A", "word\n"}}));
}

}  // namespace
