// misfix's command line, end to end: every spelling of an option that
// getopt's conventions allow (grouped short options, a value joined or as
// the next argument, a long option's value after "=" or as the next
// argument, options and operands in any order, "--" ending the options),
// and the exact message and status of each bad one.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "markup/modes.h"
#include "tests/support/harness.h"

namespace {

const std::string kUsage =
    "Usage: misfix [-l | --json | --fix FIXES] [-n N] [-d DICTIONARY] [-p LIST]... FILE...\n"
    "  or:  misfix --add WORD...\n"
    "  or:  misfix -a [-d DICTIONARY] [-p LIST]... [--mode=MODE]\n"
    "  or:  misfix --lsp [-d DICTIONARY] [-p LIST]...\n"
    "Try 'misfix --help' for more information.\n";

// The document has one misspelling, "teh"; the dictionary suggests three
// words for it, the other dictionary and the further list hold it.
void put_fixture(const harness::TempDir& dir) {
  harness::write_file(dir / "TELVARN.LIS", harness::word_list({"cat", "ten", "the", "tea"}));
  harness::write_file(dir / "other.lis", harness::word_list({"cat", "teh"}));
  harness::write_file(dir / "alt.lis", harness::word_list({"teh"}));
  harness::write_file(dir / "doc.txt", "teh cat\n");
  harness::write_file(dir / "-x.txt", "teh\n");
  harness::write_file(dir / "FIXES", "teh the\n");
}

struct Case {
  std::vector<std::string> args;
  std::string out;
  std::string err;
  int status;
};

// Each case run in a directory of its own with the fixture, its output,
// messages and status as the case says.
template <std::size_t N>
void expect_each(const Case (&cases)[N]) {
  for (const Case& c : cases) {
    harness::TempDir dir;
    put_fixture(dir);
    std::string shown;
    for (const std::string& a : c.args) shown += " '" + a + "'";
    harness::Run r = harness::run(MISFIX_EXE, c.args, dir.path);
    EXPECT_EQ(r.out, c.out) << shown;
    EXPECT_EQ(r.err, c.err) << shown;
    EXPECT_EQ(r.status, c.status) << shown;
  }
}

const std::string kAll = "doc.txt:1:1: teh: the, ten, tea\n";
const std::string kOne = "doc.txt:1:1: teh: the\n";
const std::string kNone = "doc.txt:1:1: teh:\n";
const std::string kJsonOne =
    "{\"file\":\"doc.txt\",\"line\":1,\"column\":1,\"offset\":0,\"length\":3,"
    "\"word\":\"teh\",\"checked\":\"teh\",\"suggestions\":[\"the\"]}\n";
const std::string kFixed = "doc.txt: replaced 1 occurrence of 1 word\ndoc.MIS: 0 words kept\n";

TEST(Options, EverySpellingGetoptAllows) {
  const Case cases[] = {
      {{"-l", "doc.txt"}, kAll, "", 1},
      {{"--list", "doc.txt"}, kAll, "", 1},
      {{"-l", "-l", "doc.txt"}, kAll, "", 1},
      {{"-l", "--list", "doc.txt"}, kAll, "", 1},
      // -n: joined, separate, grouped after another option, long with "="
      // or a separate value, and before or after the operand.
      {{"-l", "-n1", "doc.txt"}, kOne, "", 1},
      {{"-l", "-n", "1", "doc.txt"}, kOne, "", 1},
      {{"-ln1", "doc.txt"}, kOne, "", 1},
      {{"-ln", "1", "doc.txt"}, kOne, "", 1},
      {{"-ll", "-n", "1", "doc.txt"}, kOne, "", 1},
      {{"--suggestions=1", "-l", "doc.txt"}, kOne, "", 1},
      {{"--suggestions", "1", "-l", "doc.txt"}, kOne, "", 1},
      {{"doc.txt", "-l", "-n", "1"}, kOne, "", 1},
      {{"doc.txt", "-n1", "-l"}, kOne, "", 1},
      {{"-n", "0", "-l", "doc.txt"}, kNone, "", 1},
      {{"-n", "0007", "-l", "doc.txt"}, kAll, "", 1},
      {{"-n", "100", "-l", "doc.txt"}, kAll, "", 1},
      {{"-n", "2", "-n", "1", "-l", "doc.txt"}, kOne, "", 1},
      {{"--json", "-n1", "doc.txt"}, kJsonOne, "", 1},
      {{"doc.txt", "--json", "--suggestions=1"}, kJsonOne, "", 1},
      // -d: every spelling; the other dictionary holds the word.
      {{"-l", "-d", "other.lis", "doc.txt"}, "", "", 0},
      {{"-l", "-dother.lis", "doc.txt"}, "", "", 0},
      {{"-ld", "other.lis", "doc.txt"}, "", "", 0},
      {{"-ldother.lis", "doc.txt"}, "", "", 0},
      {{"-ln1dother.lis", "doc.txt"}, "",
       "misfix: invalid number of suggestions: '1dother.lis'\n" + kUsage, 2},
      {{"-l", "--dictionary=other.lis", "doc.txt"}, "", "", 0},
      {{"-l", "--dictionary", "other.lis", "doc.txt"}, "", "", 0},
      {{"doc.txt", "-l", "--dictionary", "other.lis"}, "", "", 0},
      // The value of an option is the next argument, whatever it is.
      {{"-l", "-d", "-x.txt", "doc.txt"}, "doc.txt:1:5: cat: teh\n", "", 1},
      {{"-l", "-n", "-l", "doc.txt"}, "",
       "misfix: invalid number of suggestions: '-l'\n" + kUsage, 2},
      // -p: every spelling; the further list holds the word.
      {{"-l", "-p", "alt.lis", "doc.txt"}, "", "", 0},
      {{"-l", "-palt.lis", "doc.txt"}, "", "", 0},
      {{"-lpalt.lis", "doc.txt"}, "", "", 0},
      {{"doc.txt", "-l", "--personal=alt.lis"}, "", "", 0},
      {{"doc.txt", "-l", "--personal", "alt.lis"}, "", "", 0},
      // A second operand is a second document.
      {{"-l", "doc.txt", "--", "-x.txt"}, kAll + "-x.txt:1:1: teh: the, ten, tea\n", "", 1},
      // "--" ends the options; "-" alone is an operand.
      {{"-l", "--", "-x.txt"}, "-x.txt:1:1: teh: the, ten, tea\n", "", 1},
      {{"-l", "-p", "alt.lis", "--", "doc.txt"}, "", "", 0},
      {{"--", "-l"}, "", "misfix: -l: No such file\n", 2},
      {{"-l", "-"}, "", "", 0},
      // -l with no file: standard input, not a terminal here, and empty.
      {{"-l"}, "", "", 0},
      {{"-l", "--"}, "", "", 0},
      // --fix, with its value after "=" or as the next argument.
      {{"--fix", "FIXES", "doc.txt"}, kFixed, "", 0},
      {{"--fix=FIXES", "doc.txt"}, kFixed, "", 0},
      {{"doc.txt", "--fix", "FIXES"}, kFixed, "", 0},
      {{"--fix=", "doc.txt"}, "", "misfix: : No such file\n", 2},
  };
  expect_each(cases);
}

TEST(Options, EachBadOneNamedWithTheUsage) {
  const Case cases[] = {
      {{"-x", "doc.txt"}, "", "misfix: unknown option '-x'\n" + kUsage, 2},
      {{"-lx", "doc.txt"}, "", "misfix: unknown option '-x'\n" + kUsage, 2},
      {{"-l-", "doc.txt"}, "", "misfix: unknown option '--'\n" + kUsage, 2},
      {{"-l:", "doc.txt"}, "", "misfix: unknown option '-:'\n" + kUsage, 2},
      {{"--nope", "doc.txt"}, "", "misfix: unknown option '--nope'\n" + kUsage, 2},
      {{"--nope=3", "doc.txt"}, "", "misfix: unknown option '--nope'\n" + kUsage, 2},
      // A long option is taken by its whole name only.
      {{"--js", "doc.txt"}, "", "misfix: unknown option '--js'\n" + kUsage, 2},
      {{"--sug=1", "doc.txt"}, "", "misfix: unknown option '--sug'\n" + kUsage, 2},
      {{"--he"}, "", "misfix: unknown option '--he'\n" + kUsage, 2},
      {{"--listing", "doc.txt"}, "", "misfix: unknown option '--listing'\n" + kUsage, 2},
      {{"--=x", "doc.txt"}, "", "misfix: unknown option '--'\n" + kUsage, 2},
      {{"--list=1", "doc.txt"}, "", "misfix: option '--list' takes no argument\n" + kUsage, 2},
      {{"--json=", "doc.txt"}, "", "misfix: option '--json' takes no argument\n" + kUsage, 2},
      {{"--help=1"}, "", "misfix: option '--help' takes no argument\n" + kUsage, 2},
      {{"--version=1"}, "", "misfix: option '--version' takes no argument\n" + kUsage, 2},
      {{"doc.txt", "-n"}, "", "misfix: option '-n' requires an argument\n" + kUsage, 2},
      {{"doc.txt", "-ln"}, "", "misfix: option '-n' requires an argument\n" + kUsage, 2},
      {{"doc.txt", "-d"}, "", "misfix: option '-d' requires an argument\n" + kUsage, 2},
      {{"doc.txt", "--fix"}, "", "misfix: option '--fix' requires an argument\n" + kUsage, 2},
      {{"doc.txt", "--suggestions"}, "",
       "misfix: option '--suggestions' requires an argument\n" + kUsage, 2},
      {{"doc.txt", "--dictionary"}, "",
       "misfix: option '--dictionary' requires an argument\n" + kUsage, 2},
      {{"-l", "--json", "doc.txt"}, "",
       "misfix: -l, --json and --fix exclude one another\n" + kUsage, 2},
      {{"--json", "--fix", "FIXES", "doc.txt"}, "",
       "misfix: -l, --json and --fix exclude one another\n" + kUsage, 2},
      {{"--fix", "FIXES", "-l", "doc.txt"}, "",
       "misfix: -l, --json and --fix exclude one another\n" + kUsage, 2},
      {{}, "", "misfix: no source file named\n" + kUsage, 2},
      // -l with no file reads standard input (here empty) unless it is a
      // terminal; --json and --fix still want one.
      {{"--json"}, "", "misfix: no source file named\n" + kUsage, 2},
      {{"--fix", "FIXES"}, "", "misfix: no source file named\n" + kUsage, 2},
      // --fix decides against one document's misspellings: one document.
      {{"--fix", "FIXES", "doc.txt", "doc.txt"}, "",
       "misfix: --fix takes one document: 'doc.txt' is a second\n" + kUsage, 2},
      // --add takes words, and nothing of a check.
      {{"--add"}, "", "misfix: no word named to add\n" + kUsage, 2},
      {{"--add", "-l", "teh"}, "", "misfix: --add excludes -l, --json and --fix\n" + kUsage, 2},
      {{"--add", "--no-personal", "teh"}, "",
       "misfix: --add excludes --no-personal\n" + kUsage, 2},
      {{"-p", "", "doc.txt"}, "", "misfix: the personal list's name is empty\n" + kUsage, 2},
      {{"-n", "many", "doc.txt"}, "",
       "misfix: invalid number of suggestions: 'many'\n" + kUsage, 2},
      {{"-n", "", "doc.txt"}, "", "misfix: the number of suggestions is missing\n" + kUsage, 2},
      {{"--suggestions=", "doc.txt"}, "",
       "misfix: the number of suggestions is missing\n" + kUsage, 2},
      {{"-n", "101", "doc.txt"}, "", "misfix: at most 100 suggestions\n" + kUsage, 2},
      {{"-n", "99999999999999999999999", "doc.txt"}, "",
       "misfix: at most 100 suggestions\n" + kUsage, 2},
      {{"-d", "", "doc.txt"}, "", "misfix: the dictionary name is empty\n" + kUsage, 2},
      {{"--dictionary=", "doc.txt"}, "", "misfix: the dictionary name is empty\n" + kUsage, 2},
      // The first fault met, in the order of the arguments, is the one named.
      {{"-x", "--nope", "doc.txt"}, "", "misfix: unknown option '-x'\n" + kUsage, 2},
      {{"-n", "x", "--help"}, "", "misfix: invalid number of suggestions: 'x'\n" + kUsage, 2},
      {{"-y", "--version"}, "", "misfix: unknown option '-y'\n" + kUsage, 2},
      {{"--version", "-y"}, "misfix (TELVARN) 1.0\n", "", 0},
      {{"a", "b", "c", "--version"}, "misfix (TELVARN) 1.0\n", "", 0},
  };
  expect_each(cases);
}

// --help and --version anywhere among the arguments; the environment
// that asks getopt to stop at the first operand changes nothing.
TEST(Options, HelpAnywhereAndNoEnvironmentChangesTheRules) {
  harness::TempDir dir;
  put_fixture(dir);
  const std::vector<std::string> anywhere[] = {
      {"--help"}, {"-l", "doc.txt", "--help"}, {"a", "b", "c", "--help"}};
  for (const std::vector<std::string>& args : anywhere) {
    harness::Run r = harness::run(MISFIX_EXE, args, dir.path);
    EXPECT_EQ(r.out.rfind("Usage: misfix [-l | --json | --fix FIXES]", 0), 0u) << r.out;
    EXPECT_NE(r.out.find("\nExit status: 0 when no misspelling is left, 1 when some are, 2 for "
                         "trouble\nwith any file, 130 when interrupted.\n"),
              std::string::npos);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);
  }
  harness::Options posix;
  posix.env = {"POSIXLY_CORRECT=1"};
  harness::Run r = harness::run(MISFIX_EXE, {"doc.txt", "-n1", "-l"}, dir.path, posix);
  EXPECT_EQ(r.out, kOne);
  EXPECT_EQ(r.status, 1);
}

// The help's entry for --mode names every mode of the table, in its order,
// and an extension of each that has one, in lines of 79 columns at most;
// --mode's error names them too.
TEST(Options, HelpAndTheModeErrorListEveryModeOfTheTable) {
  harness::TempDir dir;
  harness::Run r = harness::run(MISFIX_EXE, {"--help"}, dir.path);
  ASSERT_EQ(r.status, 0);
  std::istringstream lines(r.out);
  std::string line, entry;
  bool in_entry = false;
  while (std::getline(lines, line)) {
    if (line.rfind("      --mode=MODE ", 0) == 0) {
      EXPECT_LE(line.size(), 79u) << line;
      entry = line;
      in_entry = true;
    } else if (in_entry && line.rfind(std::string(22, ' '), 0) == 0) {
      EXPECT_LE(line.size(), 79u) << line;
      entry += " " + line.substr(22);
    } else {
      in_entry = false;
    }
  }
  std::string names;
  for (const markup::ModeRow& row : markup::modes()) {
    names += (names.empty() ? "" : ", ") + std::string(row.name);
    if (row.manual_sections) {
      EXPECT_NE(entry.find(" .1 to .9"), std::string::npos) << entry;
    } else if (!row.extensions.empty()) {
      std::string shown = " ." + std::string(row.extensions[0]);
      EXPECT_TRUE(entry.find(shown + ",") != std::string::npos ||
                  entry.find(shown + " ") != std::string::npos)
          << row.name << ": " << entry;
    }
  }
  EXPECT_NE(entry.find("read the documents as MODE: " + names + ", or auto (the default"),
            std::string::npos)
      << entry;
  r = harness::run(MISFIX_EXE, {"--mode=plain", "doc.txt"}, dir.path);
  EXPECT_EQ(r.err, "misfix: invalid mode: 'plain' (" + names + " or auto)\n" + kUsage);
  EXPECT_EQ(r.status, 2);
}

}  // namespace
