// The suite among the everyday files of a Linux machine: word lists made
// with printf, sort or an editor (LF line ends) in every role, names with
// dots in their directories, a long host PATH, a program run off PATH, a
// list that holds a NUL byte, --help and --version, and Ctrl-C at a
// terminal.  Every run compares its exact output, status and files.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "tests/release/release_support.h"
#include "tests/support/faults.h"
#include "tests/support/harness.h"
#include "tests/support/outputs.h"
#include "tests/support/pty.h"

namespace {

using harness::TempDir;
using Files = std::map<std::string, std::string>;

const std::string kPrompts = "Source file : Alternate dictionary : ";
const std::string kNoDictionary = "\r\nUnable to locate the spelling list. Aborting TELVARN.\r\n";

harness::Run telvarn(const TempDir& dir, const std::vector<std::string>& args,
                     const harness::Options& o = {}) {
  return harness::run(TELVARN_EXE, args, dir.path, o);
}

// ---- error numbers -----------------------------------------------------

// The console programs report the suite's numbers, whatever the Linux tools
// say of the same failure: a symbolic-link loop is 3, as a missing
// directory is, and an I/O error passes through as its own number, 5.
TEST(ErrorNumbers, TheConsoleProgramsKeepTheirNumbers) {
  TempDir dir;
  harness::write_file(dir / "TELVARN.LIS", harness::word_list({"the"}));
  harness::write_file(dir / "DOC.TXT", "the teh\r\n");
  ASSERT_EQ(::symlink("LOOP.TXT", (dir / "LOOP.TXT").c_str()), 0);
  harness::Run loop = harness::run(DICTCHECK_EXE, {"LOOP.TXT"}, dir.path);
  EXPECT_EQ(loop.status, 3);
  EXPECT_TRUE(harness::ends_with_error_report(loop.out, 3)) << harness::visible(loop.out);
  harness::Run io = telvarn(dir, {"DOC.TXT"},
                            harness::with_faults({"FAULT_CALL=read", "FAULT_NTH=1",
                                                  "FAULT_ERRNO=EIO"}));
  EXPECT_EQ(io.status, 5);
  EXPECT_TRUE(harness::ends_with_error_report(io.out, 5)) << harness::visible(io.out);
  io = harness::run(DICTCHECK_EXE, {"TELVARN.LIS"}, dir.path,
                    harness::with_faults({"FAULT_CALL=read", "FAULT_NTH=1", "FAULT_ERRNO=EIO"}));
  EXPECT_EQ(io.status, 5);
  EXPECT_TRUE(harness::ends_with_error_report(io.out, 5)) << harness::visible(io.out);
}

// ---- LF line ends in every line read ------------------------------------

// The dictionary and the alternate dictionary as printf makes them, and the
// answers to both prompts ended by LF.
TEST(UnixLines, CheckerReadsLfDictionariesAndLfAnswers) {
  TempDir dir;
  const std::string dictionary = "ellis\nletter\nthe\n";  // printf 'ellis\nletter\nthe\n'
  const std::string alternate = "quennell\nzzyzx\n";
  harness::write_file(dir / "LETTER.TXT", "The letter of Ellis Quennell, ellis, zzyzx: teh.\n");
  harness::write_file(dir / "TELVARN.LIS", dictionary);
  harness::write_file(dir / "NAMES.LIS", alternate);
  harness::Run r = telvarn(dir, {"LETTER.TXT", "NAMES.LIS"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(harness::visible(r.out),
            harness::visible(harness::complete_output("LETTER.TXT", 8, 7, 2)));
  EXPECT_EQ(harness::read_file(dir / "LETTER.MIS"), harness::word_list({"of", "teh"}));

  harness::Options o;
  o.input = "LETTER.TXT\nNAMES.LIS\n";
  r = telvarn(dir, {}, o);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(harness::visible(r.out),
            harness::visible(kPrompts + harness::complete_output("LETTER.TXT", 8, 7, 2)));
  // An empty LF answer means no alternate dictionary.
  o.input = "LETTER.TXT\n\n";
  r = telvarn(dir, {}, o);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(harness::visible(r.out),
            harness::visible(kPrompts + harness::complete_output("LETTER.TXT", 8, 7, 4)));
  EXPECT_EQ(harness::files_in(dir.path),
            (Files{{"LETTER.TXT", "The letter of Ellis Quennell, ellis, zzyzx: teh.\n"},
                   {"TELVARN.LIS", dictionary},
                   {"NAMES.LIS", alternate},
                   {"LETTER.MIS", harness::word_list({"of", "quennell", "teh", "zzyzx"})}}));
}

// printf 'ellis\nquennell\nzzyzx\n' > LF.MIS; dictupdate LF.MIS: three
// entries, each at its place, written with CR LF.
TEST(UnixLines, UpdaterInsertsEachLineOfAnLfList) {
  TempDir dir;
  const std::string dictionary = harness::word_list({"apple", "mango", "quennell"});
  harness::write_file(dir / "TELVARN.LIS", dictionary);
  harness::write_file(dir / "LF.MIS", "ellis\nquennell\nzzyzx\n");
  harness::Run r = harness::run(DICTUPDATE_EXE, {"LF.MIS"}, dir.path);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(harness::visible(r.out),
            harness::visible("Opening file :  LF.MIS\r\nOpening file: TELVARN.LIS\r\n"
                             "UPDATING\r\n\r\nDeleting word  quennell\r\n"));
  EXPECT_EQ(harness::visible(harness::read_file(dir / "TELVARN.LIS")),
            harness::visible("apple\r\nellis\r\nmango\r\nzzyzx\r\n" + std::string("\x1a\0\r\n", 4)));

  // The same words typed as answers and lines ended by LF on standard input.
  harness::write_file(dir / "TELVARN.LIS", dictionary);
  harness::Options o;
  o.input = "\n\nellis\nquennell\nzzyzx\n";
  r = harness::run(DICTUPDATE_EXE, {}, dir.path, o);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(harness::visible(harness::read_file(dir / "TELVARN.LIS")),
            harness::visible("apple\r\nellis\r\nmango\r\nzzyzx\r\n" + std::string("\x1a\0\r\n", 4)));
}

// ---- a NUL byte in the list ----------------------------------------------

TEST(NulInList, IsRefusedBeforeAnythingIsWritten) {
  const std::string dictionary = harness::word_list({"apple", "mango"});
  const std::string refusal =
      "Opening file :  L.MIS\r\nOpening file: TELVARN.LIS\r\n"
      "List of new words holds a NUL byte.\r\nProgram terminating.\r\n";
  // As a UTF-16 editor would save "ellis", and a NUL in a later line.
  const std::string lists[] = {std::string("\xff\xfe" "e\0l\0l\0i\0s\0\n\0", 14),
                               std::string("ellis\r\nqu\0ennell\r\n\x1a", 19),
                               std::string(16000, 'a') + std::string(1, '\0')};
  for (const std::string& list : lists) {
    TempDir dir;
    harness::write_file(dir / "TELVARN.LIS", dictionary);
    harness::write_file(dir / "L.MIS", list);
    harness::Run r = harness::run(DICTUPDATE_EXE, {"L.MIS"}, dir.path);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(harness::visible(r.out), harness::visible(refusal));
    EXPECT_EQ(harness::files_in(dir.path), (Files{{"TELVARN.LIS", dictionary}, {"L.MIS", list}}));
  }
  // From standard input too.
  TempDir dir;
  harness::write_file(dir / "TELVARN.LIS", dictionary);
  harness::Options o;
  o.input = std::string("\r\n\r\nellis\r\nz\0\r\n", 13);
  harness::Run r = harness::run(DICTUPDATE_EXE, {}, dir.path, o);
  EXPECT_EQ(r.status, 0);
  EXPECT_NE(r.out.find("List of new words holds a NUL byte.\r\nProgram terminating.\r\n"),
            std::string::npos)
      << harness::visible(r.out);
  EXPECT_EQ(harness::files_in(dir.path), (Files{{"TELVARN.LIS", dictionary}}));
}

// A NUL after the end of text is never read, and changes nothing.
TEST(NulInList, AfterTheCtrlZIsNoConcern) {
  TempDir dir;
  harness::write_file(dir / "TELVARN.LIS", harness::word_list({"apple"}));
  harness::write_file(dir / "L.MIS", std::string("mango\r\n\x1a\0\r\n", 11));
  harness::Run r = harness::run(DICTUPDATE_EXE, {"L.MIS"}, dir.path);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(harness::visible(r.out),
            harness::visible("Opening file :  L.MIS\r\nOpening file: TELVARN.LIS\r\n"
                             "UPDATING\r\n\r\n"));
  EXPECT_EQ(harness::visible(harness::read_file(dir / "TELVARN.LIS")),
            harness::visible("apple\r\nmango\r\n" + std::string("\x1a\0\r\n", 4)));
}

// dictcheck on a sorted word list as sort makes it.
TEST(UnixLines, OrderCheckCountsTheLinesOfAnLfList) {
  TempDir dir;
  harness::write_file(dir / "words", "apple\nbanana\nbanana\ncherry\n");
  harness::Run r = harness::run(DICTCHECK_EXE, {"words"}, dir.path);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(harness::visible(r.out),
            harness::visible("CHECKING  words\r\nbanana  banana\r\nDictionary contains 4 words.\r\n"));
}

// ---- the misspelling list beside its document ----------------------------

TEST(ListName, DotsInDirectoriesDoNotCount) {
  TempDir dir;
  std::filesystem::create_directories(dir / "sub.d/deeper");
  harness::write_file(dir / "TELVARN.LIS", harness::word_list({"the"}));
  harness::write_file(dir / "sub.d/NOTES", "the cat\n");
  harness::write_file(dir / "LETTER.TXT", "the dog\n");
  harness::write_file(dir / "sub.d/NOTE.TXT", "the eel\n");
  harness::Run r = telvarn(dir, {"sub.d/NOTES"});
  EXPECT_EQ(harness::visible(r.out),
            harness::visible(harness::complete_output("sub.d/NOTES", 2, 2, 1)));
  r = telvarn(dir, {"./LETTER.TXT"});
  EXPECT_EQ(harness::visible(r.out),
            harness::visible(harness::complete_output("./LETTER.TXT", 2, 2, 1)));
  // From a directory below, with the DOS separator, and the dictionary along
  // PATH.
  harness::Options o;
  o.env = {"PATH=" + dir.path};
  r = harness::run(TELVARN_EXE, {"..\\NOTE.TXT"}, dir / "sub.d/deeper", o);
  EXPECT_EQ(harness::visible(r.out),
            harness::visible(harness::complete_output("..\\NOTE.TXT", 2, 2, 1)));
  EXPECT_EQ(harness::files_in(dir.path),
            (Files{{"TELVARN.LIS", harness::word_list({"the"})},
                   {"sub.d/NOTES", "the cat\n"},
                   {"sub.d/NOTES.MIS", harness::word_list({"cat"})},
                   {"LETTER.TXT", "the dog\n"},
                   {"LETTER.MIS", harness::word_list({"dog"})},
                   {"sub.d/NOTE.TXT", "the eel\n"},
                   {"sub.d/NOTE.MIS", harness::word_list({"eel"})}}));
}

// ---- where the dictionary is found ----------------------------------------

// A host PATH of more than 250 characters is searched to its end.
TEST(DictionarySearch, LongHostPathIsSearchedWhole) {
  TempDir dir;
  std::string far = dir / "far";
  std::filesystem::create_directory(far);
  harness::write_file(far + "/TELVARN.LIS", "cat\ndog\n");
  harness::write_file(dir / "DOC.TXT", "cat dog eel");
  std::string path;
  for (int i = 0; i < 12; ++i) path += "/usr/local/nothing/here/number" + std::to_string(i) + ":";
  path += far;
  ASSERT_GT(path.size(), 300u);
  harness::Options o;
  o.env = {"PATH=" + path};
  harness::Run r = telvarn(dir, {"DOC.TXT"}, o);
  EXPECT_EQ(harness::visible(r.out),
            harness::visible(harness::complete_output("DOC.TXT", 3, 3, 1)));
  EXPECT_EQ(harness::read_file(dir / "DOC.MIS"), harness::word_list({"eel"}));
}

// A copy of the checker in a prefix of its own, run by its full path with
// no help from PATH: the dictionary beside it, then in ../share/telvarn.
TEST(DictionarySearch, ProgramFindsTheDictionaryThatCameWithIt) {
  TempDir prefix, home;
  std::filesystem::create_directories(prefix / "bin");
  std::filesystem::create_directories(prefix / "share/telvarn");
  std::filesystem::copy_file(TELVARN_EXE, prefix / "bin/telvarn");
  std::filesystem::permissions(prefix / "bin/telvarn", std::filesystem::perms::owner_all);
  harness::write_file(home / "DOC.TXT", "cat dog eel");
  harness::Options o;
  o.env = {"PATH=/usr/bin:/bin"};
  harness::Run r = harness::run(prefix / "bin/telvarn", {"DOC.TXT"}, home.path, o);
  EXPECT_EQ(harness::visible(r.out), harness::visible(kNoDictionary));

  harness::write_file(prefix / "share/telvarn/TELVARN.LIS", harness::word_list({"cat"}));
  r = harness::run(prefix / "bin/telvarn", {"DOC.TXT"}, home.path, o);
  EXPECT_EQ(harness::visible(r.out),
            harness::visible(harness::complete_output("DOC.TXT", 3, 3, 2)));
  EXPECT_EQ(harness::read_file(home / "DOC.MIS"), harness::word_list({"dog", "eel"}));

  harness::write_file(prefix / "bin/TELVARN.LIS", harness::word_list({"dog"}));
  r = harness::run(prefix / "bin/telvarn", {"DOC.TXT"}, home.path, o);
  EXPECT_EQ(harness::read_file(home / "DOC.MIS"), harness::word_list({"cat", "eel"}));

  // The current directory still comes first.
  harness::write_file(home / "TELVARN.LIS", harness::word_list({"eel"}));
  r = harness::run(prefix / "bin/telvarn", {"DOC.TXT"}, home.path, o);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(harness::read_file(home / "DOC.MIS"), harness::word_list({"cat", "dog"}));
}

// ---- --help and --version ----------------------------------------------------

TEST(HelpAndVersion, EveryProgramAnswersAsItsFirstArgument) {
  std::vector<std::pair<std::string, std::string>> programs = {{"telvarn", TELVARN_EXE}};
  programs.emplace_back("dictupdate", DICTUPDATE_EXE);
  programs.emplace_back("dictcheck", DICTCHECK_EXE);
  for (const auto& [name, exe] : programs) {
    TempDir dir;
    harness::Run r = harness::run(exe, {"--version"}, dir.path);
    EXPECT_EQ(r.status, 0) << name;
    EXPECT_EQ(r.out, name + " " TELVARN_VERSION "\r\n");
    r = harness::run(exe, {"--help", "LETTER.TXT"}, dir.path);
    EXPECT_EQ(r.status, 0) << name;
    EXPECT_EQ(r.out.rfind("Usage: " + name + " [", 0), 0u) << harness::visible(r.out);
    EXPECT_NE(r.out.find("  --version  show the version and exit\r\n"), std::string::npos);
    EXPECT_EQ(r.out.find('\n'), r.out.find("\r\n") + 1) << "CR LF lines";
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(harness::files_in(dir.path), Files{}) << name;
  }
  // Only as the first argument: later, "--help" is a name like any other.
  TempDir dir;
  harness::write_file(dir / "TELVARN.LIS", harness::word_list({"cat"}));
  harness::write_file(dir / "DOC.TXT", "cat dog");
  harness::Run r = telvarn(dir, {"DOC.TXT", "--help"});
  EXPECT_EQ(harness::visible(r.out),
            harness::visible("Alternate dictionary not found.\r\n" +
                             harness::complete_output("DOC.TXT", 2, 2, 1)));
  r = telvarn(dir, {"-h"});
  EXPECT_EQ(harness::visible(r.out),
            harness::visible("Unable to read the source file. Aborting TELVARN.\r\n"));
}

// ---- Ctrl-C at a terminal --------------------------------------------------

// Ctrl-C in the middle of an answer: status 255, and the terminal is left
// at the start of a new line, after the echoed ^C.
TEST(Interrupt, AtATerminalEndsOnANewLine) {
  TempDir dir;
  harness::Terminal t;
  try {
    t = harness::start_on_terminal(TELVARN_EXE, {}, dir.path, {"TELVARN_TEST=1"}, true);
  } catch (const std::runtime_error& e) {
    GTEST_SKIP() << "no pseudo-terminal: " << e.what();
  }
  ASSERT_TRUE(harness::wait_for(t, "Source file : ")) << harness::visible(t.seen);
  harness::type(t, "LETT");
  ASSERT_TRUE(harness::wait_for(t, "LETT")) << harness::visible(t.seen);
  harness::type(t, "\x03");
  EXPECT_EQ(harness::wait_for_exit(t), 255);
  std::size_t echo = t.seen.rfind("^C");
  ASSERT_NE(echo, std::string::npos) << harness::visible(t.seen);
  std::string after = t.seen.substr(echo + 2);
  // The terminal's output mode may add a CR before the LF.
  EXPECT_TRUE(after == "\r\n" || after == "\r\r\n") << harness::visible(t.seen);
  EXPECT_EQ(harness::files_in(dir.path), Files{});
}

}  // namespace
