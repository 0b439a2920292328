// misfix run end to end in a fresh directory: exact lines, columns and
// offsets, the same words as the checker, and --fix leaving every other
// byte as it was.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <set>
#include <string>
#include <vector>

#include "tests/support/faults.h"
#include "tests/support/harness.h"
#include "tests/support/pty.h"

namespace {

using Files = std::map<std::string, std::string>;

harness::Run misfix(const harness::TempDir& dir, const std::vector<std::string>& args,
                    const harness::Options& options = {}) {
  return harness::run(MISFIX_EXE, args, dir.path, options);
}

const std::string kDictionary = harness::word_list(
    {"after", "bowl", "cat", "dog's", "here", "on", "received", "relieved", "rock'n'roll", "sat",
     "the"});

// CR LF, a lone LF and a lone CR end lines; a byte of no valid UTF-8
// splits a word; a word longer than 16 letters; apostrophes; a NUL; a
// Ctrl-Z, after which the checker reads nothing.
const char kDocument[] =
    "The catt sat.\r\n"
    "Dogg's bowl\n"
    "A \x82" "caff\xe9 here\r"
    "INTERNATIONALIZATON on\r\n"
    "rock'n'roll \x00" "Catt, CATT\r\n"
    "zzq\x1a catt after\r\n";

std::string document() { return std::string(kDocument, sizeof kDocument - 1); }

struct Where {
  std::size_t line, column;
  const char* word;
  const char* checked;
};

const Where kOccurrences[] = {
    {1, 5, "catt", "catt"},
    {2, 1, "Dogg's", "dogg's"},
    {3, 4, "caff", "caff"},
    {4, 1, "INTERNATIONALIZATON", "internationalizaton"},
    {5, 14, "Catt", "catt"},
    {5, 20, "CATT", "catt"},
    {6, 1, "zzq", "zzq"},
};

void put_fixture(const harness::TempDir& dir) {
  harness::write_file(dir / "TELVARN.LIS", kDictionary);
  harness::write_file(dir / "doc.txt", document());
}

TEST(List, EveryOccurrenceWithItsLineAndColumn) {
  harness::TempDir dir;
  put_fixture(dir);
  auto r = misfix(dir, {"-l", "-n", "0", "doc.txt"});
  std::string expected;
  for (const Where& w : kOccurrences)
    expected += "doc.txt:" + std::to_string(w.line) + ":" + std::to_string(w.column) + ": " +
                w.word + ":\n";
  EXPECT_EQ(r.out, expected);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.status, 1);
  // Nothing is written.
  EXPECT_EQ(harness::files_in(dir.path), (Files{{"TELVARN.LIS", kDictionary}, {"doc.txt", document()}}));
}

// -l with no file reads standard input and writes each occurrence's word
// alone on its line, in document order, a long run whole; its status is 0
// whether or not there are misspellings, 2 for trouble.  -l - keeps the
// located lines and the statuses of any document.
TEST(List, WithNoFileTheBareWordsOfStandardInput) {
  harness::TempDir dir;
  put_fixture(dir);
  const std::string source_dir = SOURCE_DIR;
  harness::write_file(dir / "ENGLISH.LIS", harness::read_file(source_dir + "/data/TELVARN.LIS"));
  harness::write_file(dir / "CATT.LIS", "catt\n");
  const std::string letter = harness::read_file(source_dir + "/sample/LETTER.TXT");
  struct Case {
    const char* name;
    std::vector<std::string> args;
    std::string input, out;
    int status;
  };
  const Case cases[] = {
      {"the sample letter", {"-l", "-d", "ENGLISH.LIS"}, letter,
       "recieved\nseperate\ndefinately\naccomodate\nQuennell\nuntill\n", 0},
      {"each occurrence, as written", {"-l"}, document(),
       "catt\nDogg's\ncaff\nINTERNATIONALIZATON\nCatt\nCATT\nzzq\n", 0},
      {"-p lists apply", {"-l", "--no-personal", "-p", "CATT.LIS"}, document(),
       "Dogg's\ncaff\nINTERNATIONALIZATON\nzzq\n", 0},
      {"no misspelling", {"-l"}, "The cat sat on the bowl.\r\n", "", 0},
      {"empty input", {"--list"}, "", "", 0},
      {"-l - locates", {"-l", "-n", "0", "-"}, "The catt sat.\n", "-:1:5: catt:\n", 1},
      {"-l - with none", {"-l", "-"}, "The cat sat.\n", "", 0},
      {"a missing dictionary", {"-l", "-d", "none.lis"}, "The catt sat.\n", "", 2},
  };
  for (const Case& c : cases) {
    harness::Options options;
    options.input = c.input;
    auto r = misfix(dir, c.args, options);
    EXPECT_EQ(r.out, c.out) << c.name;
    EXPECT_EQ(r.status, c.status) << c.name;
    EXPECT_EQ(r.err, c.status == 2 ? "misfix: none.lis: No such file\n" : "") << c.name;
  }
  // --json and the review still want a file.
  harness::Options options;
  options.input = document();
  EXPECT_EQ(misfix(dir, {"--json"}, options).status, 2);
  EXPECT_EQ(misfix(dir, {}, options).status, 2);
}

TEST(Json, OffsetsLengthsAndTheWordChecked) {
  harness::TempDir dir;
  put_fixture(dir);
  auto r = misfix(dir, {"--json", "-n0", "doc.txt"});
  std::string doc = document();
  std::string expected;
  std::size_t from = 0;
  for (const Where& w : kOccurrences) {
    std::size_t offset = doc.find(w.word, from);
    from = offset + 1;
    expected += "{\"file\":\"doc.txt\",\"line\":" + std::to_string(w.line) +
                ",\"column\":" + std::to_string(w.column) + ",\"offset\":" +
                std::to_string(offset) + ",\"length\":" + std::to_string(std::string(w.word).size()) +
                ",\"word\":\"" + w.word + "\",\"checked\":\"" + w.checked +
                "\",\"suggestions\":[]}\n";
  }
  EXPECT_EQ(r.out, expected);
  EXPECT_EQ(r.status, 1);
}

// The misspelled words of at most 16 ASCII letters are the entries of the
// list the checker writes; a longer word is checked whole, where the
// checker checks its first 16 letters.
TEST(Words, TheSameAsTheCheckersListUpTo16Letters) {
  harness::TempDir dir;
  put_fixture(dir);
  harness::write_file(dir / "ALT.LIS", harness::word_list({"caff"}));
  auto checker = harness::run(TELVARN_EXE, {"doc.txt", "ALT.LIS"}, dir.path);
  ASSERT_EQ(checker.status, 0);
  std::string list = harness::read_file(dir / "doc.MIS");
  auto r = misfix(dir, {"--json", "-n", "0", "-p", "ALT.LIS", "doc.txt"});
  std::set<std::string> words;
  for (std::size_t at = 0; (at = r.out.find("\"checked\":\"", at)) != std::string::npos;) {
    at += 11;
    words.insert(r.out.substr(at, r.out.find('"', at) - at));
  }
  EXPECT_EQ(words.erase("internationalizaton"), 1u);
  words.insert("internationaliza");
  EXPECT_EQ(harness::word_list({words.begin(), words.end()}), list);
  EXPECT_EQ(words.count("caff"), 0u);
}

TEST(Suggestions, InTheCasePatternOfEachOccurrence) {
  harness::TempDir dir;
  harness::write_file(dir / "words.lis", kDictionary);
  harness::write_file(dir / "note.txt", "Recieved\r\nRECIEVED, recieved.\r\n");
  auto r = misfix(dir, {"-n", "2", "-d", "words.lis", "note.txt"});
  EXPECT_EQ(r.out,
            "note.txt:1:1: Recieved: Received, Relieved\n"
            "note.txt:2:1: RECIEVED: RECEIVED, RELIEVED\n"
            "note.txt:2:11: recieved: received, relieved\n");
  EXPECT_EQ(r.status, 1);
}

TEST(Statuses, NoneSomeAndTrouble) {
  harness::TempDir dir;
  harness::write_file(dir / "TELVARN.LIS", kDictionary);
  harness::write_file(dir / "good.txt", "The cat sat on the bowl.\r\n\x1a");
  auto good = misfix(dir, {"good.txt"});
  EXPECT_EQ(good.out, "");
  EXPECT_EQ(good.status, 0);

  auto missing = misfix(dir, {"-l", "nothere.txt"});
  EXPECT_EQ(missing.out, "");
  EXPECT_EQ(missing.err, "misfix: nothere.txt: No such file\n");
  EXPECT_EQ(missing.status, 2);

  auto no_dictionary = misfix(dir, {"-d", "none.lis", "good.txt"});
  EXPECT_EQ(no_dictionary.err, "misfix: none.lis: No such file\n");
  EXPECT_EQ(no_dictionary.status, 2);

  auto bad = misfix(dir, {"-x", "good.txt"});
  EXPECT_EQ(bad.err.rfind("misfix: unknown option '-x'\nUsage: misfix ", 0), 0u) << bad.err;
  EXPECT_EQ(bad.status, 2);
  EXPECT_EQ(misfix(dir, {"-l", "--json", "good.txt"}).status, 2);
  EXPECT_EQ(misfix(dir, {}).status, 2);
  EXPECT_EQ(misfix(dir, {"-n", "many", "good.txt"}).status, 2);

  auto help = misfix(dir, {"--help"});
  EXPECT_EQ(help.out.rfind("Usage: misfix [-l | --json | --fix FIXES] [-n N] [-d DICTIONARY] "
                           "[-p LIST]... FILE...\n  or:  misfix --add WORD...\n", 0), 0u);
  EXPECT_EQ(help.status, 0);
  auto version = misfix(dir, {"--version"});
  EXPECT_EQ(version.out, "misfix (TELVARN) 1.0\n");
  EXPECT_EQ(version.status, 0);
}

// A file name goes into the -l lines and the messages as the screens show
// it, control bytes and the high bytes that the locale does not show as
// characters escaped; into --json as a valid JSON string, in valid UTF-8,
// each character that the screens would not show a \u escape, each byte
// that is no part of valid UTF-8 a U+FFFD.
TEST(Names, AreShownAsTheScreensShowThem) {
  struct Case {
    std::string name;
    std::string listed;       // in the C locale
    std::string listed_utf8;  // in a UTF-8 locale
    std::string json;
  };
  const Case cases[] = {
      {"new\nline.txt", "new^Jline.txt", "new^Jline.txt", "new\\u000aline.txt"},
      {"esc\x1b[2J.txt", "esc^[[2J.txt", "esc^[[2J.txt", "esc\\u001b[2J.txt"},
      {"del\x7f.txt", "del^?.txt", "del^?.txt", "del\\u007f.txt"},
      {"caf\xc3\xa9.txt", "caf\\xc3\\xa9.txt", "caf\xc3\xa9.txt", "caf\xc3\xa9.txt"},
      // A stray byte is U+FFFD, as the language server writes it.
      {"caf\xe9.txt", "caf\\xe9.txt", "caf\\xe9.txt", "caf\xef\xbf\xbd.txt"},
      {"\x9b" "2J.txt", "\\x9b2J.txt", "\\x9b2J.txt", "\xef\xbf\xbd" "2J.txt"},
      {"\xc2\x9b" "2J.txt", "\\xc2\\x9b2J.txt", "\\xc2\\x9b2J.txt", "\\u009b2J.txt"},
      {"a\xe2\x80\xae" "b.txt", "a\\xe2\\x80\\xaeb.txt", "a\\xe2\\x80\\xaeb.txt",
       "a\\u202eb.txt"},
      // No lead byte of UTF-8, a surrogate, an overlong form: stray bytes.
      {"f8\xf8\x80\x80.txt", "f8\\xf8\\x80\\x80.txt", "f8\\xf8\\x80\\x80.txt",
       "f8\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd.txt"},
      {"s\xed\xa0\x80.txt", "s\\xed\\xa0\\x80.txt", "s\\xed\\xa0\\x80.txt",
       "s\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd.txt"},
      {"o\xc0\xaf.txt", "o\\xc0\\xaf.txt", "o\\xc0\\xaf.txt", "o\xef\xbf\xbd\xef\xbf\xbd.txt"},
      {"q\"b.txt", "q\"b.txt", "q\"b.txt", "q\\\"b.txt"},
  };
  for (const Case& c : cases) {
    harness::TempDir dir;
    harness::write_file(dir / "TELVARN.LIS", kDictionary);
    harness::write_file(dir / c.name, "teh cat\n");
    harness::Options utf8;
    utf8.env = {"LANG=C.UTF-8"};
    auto l = misfix(dir, {"-l", "-n", "0", c.name});
    EXPECT_EQ(harness::visible(l.out), harness::visible(c.listed + ":1:1: teh:\n"));
    EXPECT_EQ(l.status, 1);
    l = misfix(dir, {"-l", "-n", "0", c.name}, utf8);
    EXPECT_EQ(harness::visible(l.out), harness::visible(c.listed_utf8 + ":1:1: teh:\n"));
    auto j = misfix(dir, {"--json", "-n", "0", c.name});
    EXPECT_EQ(harness::visible(j.out),
              harness::visible("{\"file\":\"" + c.json +
                               "\",\"line\":1,\"column\":1,\"offset\":0,\"length\":3,"
                               "\"word\":\"teh\",\"checked\":\"teh\",\"suggestions\":[]}\n"));
    // The messages, and the summary of --fix.
    auto missing = misfix(dir, {"-l", "no" + c.name});
    EXPECT_EQ(harness::visible(missing.err),
              harness::visible("misfix: no" + c.listed + ": No such file\n"));
    harness::write_file(dir / "FIXES", "teh the\n");
    auto fixed = misfix(dir, {"--fix", "FIXES", c.name});
    std::string list = c.listed.substr(0, c.listed.size() - 4) + ".MIS";
    EXPECT_EQ(harness::visible(fixed.out),
              harness::visible(c.listed + ": replaced 1 occurrence of 1 word\n" + list +
                               ": 0 words kept\n"));
    EXPECT_EQ(fixed.status, 0) << fixed.err;
  }
}

// A byte that is no part of valid UTF-8 is U+FFFD in --json, one for each
// such byte, in a file name (0xFF) as anywhere; in a document a Latin-1
// byte (0xE9, e-acute) ends a word, so no word carries one.
TEST(Json, StrayBytesAreReplacementCharacters) {
  harness::TempDir dir;
  harness::write_file(dir / "TELVARN.LIS", kDictionary);
  const std::string name = "caf\xff.txt";
  const std::string text = "A caf\xe9 sat\n";
  harness::write_file(dir / name, text);
  auto r = misfix(dir, {"--json", "-n", "1", name});
  EXPECT_EQ(harness::visible(r.out),
            harness::visible("{\"file\":\"caf\xef\xbf\xbd.txt\",\"line\":1,\"column\":3,\"offset\":2,"
                             "\"length\":3,\"word\":\"caf\",\"checked\":\"caf\",\"suggestions\":[\"cat\"]}\n"));
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(harness::files_in(dir.path), (Files{{"TELVARN.LIS", kDictionary}, {name, text}}));
}

// Each message names the real cause: a symbolic-link loop is no missing
// directory, a file-size limit no full disk, an I/O error no refusal.
// Nothing is written.
TEST(Messages, NameTheRealCause) {
  struct Case {
    std::vector<std::string> settings;  // for the fault injector
    std::string prefix;                 // a program the run goes through
    std::vector<std::string> args;
    std::string err;
  };
  const std::string exe = MISFIX_EXE;
  const Case cases[] = {
      {{}, "", {"-l", "loop.txt"}, "misfix: loop.txt: Too many levels of symbolic links\n"},
      {{}, "", {"-l", "-d", "loop.txt", "doc.txt"},
       "misfix: loop.txt: Too many levels of symbolic links\n"},
      {{}, "", {"-l", "sub"}, "misfix: sub: Is a directory\n"},
      {{}, "", {"-l", "-d", "sub", "doc.txt"}, "misfix: sub: Is a directory\n"},
      {{"FAULT_CALL=read", "FAULT_NTH=1", "FAULT_ERRNO=EIO"}, "", {"-l", "doc.txt"},
       "misfix: doc.txt: Input/output error\n"},
      {{"FAULT_CALL=open", "FAULT_NTH=1", "FAULT_ERRNO=EACCES"}, "", {"-l", "doc.txt"},
       "misfix: doc.txt: Permission denied\n"},
      {{}, "/usr/bin/prlimit", {"--fsize=1024", exe, "--fix", "FIXES", "doc.txt"},
       "misfix: doc.txt: File too large; the document is as it was\n"},
      {{"FAULT_CALL=write", "FAULT_NTH=1", "FAULT_ERRNO=EIO"}, "", {"--fix", "FIXES", "doc.txt"},
       "misfix: doc.txt: Input/output error; the document is as it was\n"},
      {{"FAULT_CALL=write", "FAULT_NTH=1", "FAULT_ERRNO=ENOSPC"}, "", {"--fix", "FIXES", "doc.txt"},
       "misfix: doc.txt: No space left on device; the document is as it was\n"},
  };
  std::string long_document;
  for (int i = 0; i < 400; ++i) long_document += "the catt sat\r\n";
  for (const Case& c : cases) {
    harness::TempDir dir;
    harness::write_file(dir / "TELVARN.LIS", kDictionary);
    harness::write_file(dir / "doc.txt", long_document);
    harness::write_file(dir / "FIXES", "catt cat\n");
    ASSERT_EQ(::symlink("loop.txt", (dir / "loop.txt").c_str()), 0);
    ASSERT_EQ(::mkdir((dir / "sub").c_str(), 0755), 0);
    harness::Options o = c.settings.empty() ? harness::Options{} : harness::with_faults(c.settings);
    auto r = harness::run(c.prefix.empty() ? exe : c.prefix, c.args, dir.path, o);
    EXPECT_EQ(r.out, "") << c.err;
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(r.status, 2) << c.err;
    ASSERT_EQ(::unlink((dir / "loop.txt").c_str()), 0);
    ASSERT_EQ(::rmdir((dir / "sub").c_str()), 0);
    EXPECT_EQ(harness::files_in(dir.path), (Files{{"TELVARN.LIS", kDictionary},
                                                  {"doc.txt", long_document},
                                                  {"FIXES", "catt cat\n"}}))
        << c.err;
  }
}

TEST(Statuses, NoDictionaryFound) {
  harness::TempDir dir;
  harness::write_file(dir / "doc.txt", "words\r\n");
  auto r = misfix(dir, {"doc.txt"});
  EXPECT_EQ(r.err,
            "misfix: cannot find TELVARN.LIS in the current directory, along PATH or beside the "
            "program\n");
  EXPECT_EQ(r.status, 2);
}

TEST(Output, AFullDiskIsTrouble) {
  harness::TempDir dir;
  put_fixture(dir);
  harness::Options o;
  auto r = harness::run("/bin/sh", {"-c", std::string(MISFIX_EXE) + " doc.txt > /dev/full"},
                        dir.path, o);
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.err,
            "misfix: not at a terminal: listing the misspellings as -l does\n"
            "misfix: standard output: No space left on device\n");
}

// Memory running out is status 203, said on standard error like any other
// trouble; standard output gets nothing.
TEST(Output, MemoryRunningOutIsSaidOnStandardError) {
  if (harness::kAddressSanitizer) GTEST_SKIP() << "the sanitizer wants a huge address space";
  harness::TempDir dir;
  put_fixture(dir);
  harness::write_file(dir / "big.txt", std::string(24 << 20, 'a'));
  auto r = harness::run("/usr/bin/prlimit", {"--as=16000000", MISFIX_EXE, "-l", "big.txt"},
                        dir.path);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "misfix: Out of memory\n");
  EXPECT_EQ(r.status, 203);
}

const std::string kFixes =
    "# the corrections\n"
    "catt cat\n"
    "Dogg's dog's\r\n"
    "\n"
    "internationalizaton  internationalization\n"
    "zzq\n"
    "qqqq\n";

// Replacements in each occurrence's case; every other byte, the ones past
// the Ctrl-Z included, as it was.
const std::string kFixed =
    std::string("The cat sat.\r\n"
                "Dog's bowl\n"
                "A \x82" "caff\xe9 here\r"
                "INTERNATIONALIZATION on\r\n"
                "rock'n'roll ") + std::string(1, '\0') + "Cat, CAT\r\n"
    "zzq\x1a catt after\r\n";

TEST(Fix, ReplacesKeepsAndRewritesTheList) {
  harness::TempDir dir;
  put_fixture(dir);
  harness::write_file(dir / "FIXES", kFixes);
  harness::write_file(dir / "doc.MIS", harness::word_list({"caff", "catt", "zzq"}));
  ASSERT_EQ(::chmod((dir / "doc.txt").c_str(), 0604), 0);
  auto r = misfix(dir, {"--fix", "FIXES", "doc.txt"});
  EXPECT_EQ(r.out, "doc.txt: replaced 5 occurrences of 3 words\ndoc.MIS: 1 word kept\n");
  // The dictionary lacks the replacement, a word checked whole.
  EXPECT_EQ(r.err,
            "misfix: FIXES:7: qqqq is not a misspelling of doc.txt; passed over\n"
            "misfix: FIXES:5: internationalization is not in the dictionaries; replaced all "
            "the same\n"
            "misfix: doc.txt: not in FIXES: caff\n");
  EXPECT_EQ(r.status, 1);  // caff is neither replaced nor kept
  EXPECT_EQ(harness::files_in(dir.path),
            (Files{{"TELVARN.LIS", kDictionary},
                   {"FIXES", kFixes},
                   {"doc.txt", kFixed},
                   {"doc.MIS", harness::word_list({"zzq"})}}));
  struct stat st;
  ASSERT_EQ(::stat((dir / "doc.txt").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0604u);

  // Run again on the result: what is left is caff, and the keep.
  auto again = misfix(dir, {"-l", "-n", "0", "doc.txt"});
  EXPECT_EQ(again.out,
            "doc.txt:3:4: caff:\ndoc.txt:4:1: INTERNATIONALIZATION:\ndoc.txt:6:1: zzq:\n");
}

// RIGHT is the rest of the line: a correction of two words or more, its
// inner blanks as written, the blanks around it dropped, each occurrence in
// its own case pattern.
TEST(Fix, TheReplacementIsTheRestOfTheLine) {
  harness::TempDir dir;
  harness::write_file(dir / "TELVARN.LIS", harness::word_list({"a", "cat", "lot", "sat", "the"}));
  harness::write_file(dir / "doc.txt", "alot Alot ALOT\r\nthecat sat\r\n\x1a");
  harness::write_file(dir / "FIXES", "alot a lot\t \nthecat \t the  cat\n");
  auto r = misfix(dir, {"--fix", "FIXES", "doc.txt"});
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "doc.txt: replaced 4 occurrences of 2 words\ndoc.MIS: 0 words kept\n");
  EXPECT_EQ(harness::read_file(dir / "doc.txt"),
            "a lot A lot A LOT\r\nthe  cat sat\r\n\x1a");
}

TEST(Fix, ThroughASymlinkTheFileItNamesIsRewritten) {
  harness::TempDir dir;
  harness::write_file(dir / "TELVARN.LIS", kDictionary);
  harness::write_file(dir / "real.txt", "the catt\r\n\x1a");
  ASSERT_EQ(::symlink("real.txt", (dir / "link.txt").c_str()), 0);
  harness::write_file(dir / "FIXES", "catt cat\n");
  auto r = misfix(dir, {"--fix=FIXES", "link.txt"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(harness::read_file(dir / "real.txt"), "the cat\r\n\x1a");
  struct stat st;
  ASSERT_EQ(::lstat((dir / "link.txt").c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  EXPECT_EQ(harness::read_file(dir / "link.MIS"), "\x1a");
}

TEST(Fix, ABadFixListWritesNothing) {
  harness::TempDir dir;
  put_fixture(dir);
  harness::write_file(dir / "FIXES", "catt cat\ncatt the\x1b" "cat\n");
  auto r = misfix(dir, {"--fix", "FIXES", "doc.txt"});
  EXPECT_EQ(r.err, "misfix: FIXES:2: the replacement \"the^[cat\" holds a control byte\n");
  EXPECT_EQ(r.status, 2);
  harness::write_file(dir / "FIXES", "catt cat\nCATT dog\n");
  r = misfix(dir, {"--fix", "FIXES", "doc.txt"});
  EXPECT_EQ(r.err, "misfix: FIXES:2: catt is already decided otherwise on line 1\n");
  EXPECT_EQ(r.status, 2);
  harness::write_file(dir / "FIXES", "ca-tt cat\n");
  EXPECT_EQ(misfix(dir, {"--fix", "FIXES", "doc.txt"}).status, 2);
  EXPECT_EQ(harness::read_file(dir / "doc.txt"), document());
  EXPECT_FALSE(harness::file_exists(dir / "doc.MIS"));
}

// ---- long words ------------------------------------------------------------

// A run of letters longer than the checker's words is one word: one
// occurrence with its whole extent, checked, printed and replaced whole,
// however many words the checker cuts it into; telvarn's own list keeps its
// rule.
TEST(LongRuns, ARunIsOneOccurrencePrintedOnce) {
  harness::TempDir dir;
  harness::write_file(dir / "TELVARN.LIS", kDictionary);
  const std::string run(100000, 'a');
  const std::string doc = "the " + run + " cat\n";
  harness::write_file(dir / "doc.txt", doc);
  auto l = misfix(dir, {"-l", "doc.txt"});
  EXPECT_TRUE(l.out == "doc.txt:1:5: " + run + ":\n");  // no suggestion for a run past the walk
  EXPECT_EQ(l.status, 1);
  auto j = misfix(dir, {"--json", "doc.txt"});
  EXPECT_TRUE(j.out == "{\"file\":\"doc.txt\",\"line\":1,\"column\":5,\"offset\":4,"
                       "\"length\":100000,\"word\":\"" + run + "\",\"checked\":\"" + run +
                       "\",\"suggestions\":[]}\n");
  auto checker = harness::run(TELVARN_EXE, {"doc.txt"}, dir.path);
  ASSERT_EQ(checker.status, 0);
  EXPECT_EQ(harness::read_file(dir / "doc.MIS"),
            harness::word_list({std::string(6, 'a'), std::string(16, 'a')}));

  // A part of it is no word of the document.
  harness::write_file(dir / "FIXES", run.substr(0, 30) + " cat\n");
  auto part = misfix(dir, {"--fix", "FIXES", "doc.txt"});
  EXPECT_EQ(part.err, "misfix: FIXES:1: " + run.substr(0, 30) +
                          " is not a misspelling of doc.txt; passed over\n"
                          "misfix: doc.txt: not in FIXES: " + run + "\n");
  EXPECT_EQ(part.status, 1);
  EXPECT_EQ(harness::read_file(dir / "doc.txt"), doc);

  // Replaced once, as a whole.
  harness::write_file(dir / "FIXES", run + " cat\n");
  auto f = misfix(dir, {"--fix", "FIXES", "doc.txt"});
  EXPECT_EQ(f.out, "doc.txt: replaced 1 occurrence of 1 word\ndoc.MIS: 0 words kept\n");
  EXPECT_EQ(f.err, "");
  EXPECT_EQ(f.status, 0);
  EXPECT_EQ(harness::read_file(dir / "doc.txt"), "the cat cat\n");
}

// The suggestions of a long run are looked for the whole run: never its
// first 16 letters, nor a dictionary entry of 16 letters that may be a
// longer word cut short.
TEST(LongRuns, SuggestionsAreNeverAWordCutShort) {
  harness::TempDir dir;
  harness::write_file(dir / "TELVARN.LIS",
                      harness::word_list({"cat", "internationaliza", "on", "the"}));
  harness::write_file(dir / "doc.txt", "the Internationalisaton cat\n");
  auto r = misfix(dir, {"-l", "doc.txt"});
  EXPECT_EQ(r.out, "doc.txt:1:5: Internationalisaton:\n");
  harness::write_file(dir / "TELVARN.LIS",
                      harness::word_list({"cat", "internationaliza", "internationalization", "on",
                                          "the"}));
  r = misfix(dir, {"-l", "doc.txt"});
  EXPECT_EQ(r.out, "doc.txt:1:5: Internationalisaton: Internationalization\n");
  EXPECT_EQ(r.status, 1);
}

// A long word is kept whole: the list learns the word, never the pieces
// the checker cuts it into; a word that is one of those pieces elsewhere
// in the document is a word of its own.
TEST(LongRuns, ALongWordIsKeptWhole) {
  harness::TempDir dir;
  harness::write_file(dir / "TELVARN.LIS", kDictionary);
  // The checker cuts the long word into "internationalisa" and, after the
  // 17th letter, "oin".
  harness::write_file(dir / "doc.txt", "oin internationalisatoin\n");
  harness::write_file(dir / "FIXES", "oin\ninternationalisatoin\n");
  auto kept = misfix(dir, {"--fix", "FIXES", "doc.txt"});
  EXPECT_EQ(kept.out, "doc.txt: replaced 0 occurrences of 0 words\ndoc.MIS: 2 words kept\n");
  EXPECT_EQ(kept.err, "");
  EXPECT_EQ(kept.status, 0);
  EXPECT_EQ(harness::read_file(dir / "doc.MIS"),
            harness::word_list({"internationalisatoin", "oin"}));

  harness::write_file(dir / "FIXES", "oin on\n");
  auto inside = misfix(dir, {"--fix", "FIXES", "doc.txt"});
  EXPECT_EQ(inside.out, "doc.txt: replaced 1 occurrence of 1 word\ndoc.MIS: 0 words kept\n");
  EXPECT_EQ(inside.err, "misfix: doc.txt: not in FIXES: internationalisatoin\n");
  EXPECT_EQ(inside.status, 1);
  EXPECT_EQ(harness::read_file(dir / "doc.txt"), "on internationalisatoin\n");
}

// ---- the replacements -----------------------------------------------------

// A replacement is checked as the checker will read it in the document: one
// that the dictionaries do not hold, or a hyphen split of which a part is
// not held, is applied with a warning that names it, and the status says
// that misspellings remain.
TEST(Replacements, ThoseTheDictionariesDoNotHoldAreNamed) {
  struct Case {
    std::string fixes;
    std::string fixed;
    std::string err;
    int status;
  };
  const Case cases[] = {
      {"recieved received\n", "Received the cat.\n", "", 0},
      {"recieved recievd\n", "Recievd the cat.\n",
       "misfix: FIXES:1: recievd is not in the dictionaries; replaced all the same\n", 1},
      {"# hyphens\nrecieved re-ceived\n", "Re-ceived the cat.\n",
       "misfix: FIXES:2: re-ceived is not in the dictionaries (re, ceived); replaced all the "
       "same\n",
       1},
      {"recieved cat-sat\n", "Cat-sat the cat.\n", "", 0},
      {"recieved the-cat's\n", "The-cat's the cat.\n",
       "misfix: FIXES:1: the-cat's is not in the dictionaries (cat's); replaced all the same\n",
       1},
      // In a further list: held.
      {"recieved quennell\n", "Quennell the cat.\n", "", 0},
      // A word of one letter is never checked; a digit is no letter.
      {"recieved a1\n", "A1 the cat.\n", "", 0},
      // Longer than the checker's words: one word, checked whole.
      {"recieved receivedreceivedxon\n", "Receivedreceivedxon the cat.\n",
       "misfix: FIXES:1: receivedreceivedxon is not in the dictionaries; replaced all the "
       "same\n",
       1},
  };
  for (const Case& c : cases) {
    harness::TempDir dir;
    harness::write_file(dir / "TELVARN.LIS", kDictionary);
    harness::write_file(dir / "ALT.LIS", harness::word_list({"quennell"}));
    harness::write_file(dir / "doc.txt", "Recieved the cat.\n");
    harness::write_file(dir / "FIXES", c.fixes);
    auto r = misfix(dir, {"--fix", "FIXES", "-p", "ALT.LIS", "doc.txt"});
    EXPECT_EQ(r.out, "doc.txt: replaced 1 occurrence of 1 word\ndoc.MIS: 0 words kept\n")
        << c.fixes;
    EXPECT_EQ(r.err, c.err) << c.fixes;
    EXPECT_EQ(r.status, c.status) << c.fixes;
    EXPECT_EQ(harness::read_file(dir / "doc.txt"), c.fixed) << c.fixes;
    // The checker then finds exactly what the warning names.
    auto checker = harness::run(TELVARN_EXE, {"doc.txt", "ALT.LIS"}, dir.path);
    ASSERT_EQ(checker.status, 0);
    EXPECT_EQ(harness::read_file(dir / "doc.MIS") == harness::word_list({}), c.status == 0)
        << c.fixes;
  }
}

// A replacement that holds a control byte (a NUL, an ESC, a Ctrl-Z that
// would end the document's text for the checker) is refused before
// anything is written, the line and the bytes named.
TEST(Replacements, AControlByteIsRefused) {
  struct Case {
    std::string fixes;
    std::string err;
  };
  const Case cases[] = {
      {std::string("recieved rec\0eived\n", 19),
       "misfix: FIXES:1: the replacement \"rec^@eived\" holds a control byte\n"},
      {"teh the\nrecieved \x1b[2Jreceived\n",
       "misfix: FIXES:2: the replacement \"^[[2Jreceived\" holds a control byte\n"},
      {"recieved received\x1a\n",
       "misfix: FIXES:1: the replacement \"received^Z\" holds a control byte\n"},
      {"recieved re\x7f" "ceived\r\n",
       "misfix: FIXES:1: the replacement \"re^?ceived\" holds a control byte\n"},
      {"recieved re\x0b" "ceived\n",
       "misfix: FIXES:1: the replacement \"re^Kceived\" holds a control byte\n"},
  };
  for (const Case& c : cases) {
    harness::TempDir dir;
    harness::write_file(dir / "TELVARN.LIS", kDictionary);
    harness::write_file(dir / "doc.txt", "Recieved teh cat.\n");
    harness::write_file(dir / "FIXES", c.fixes);
    auto r = misfix(dir, {"--fix", "FIXES", "doc.txt"});
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(harness::visible(r.err), harness::visible(c.err));
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(harness::files_in(dir.path), (Files{{"TELVARN.LIS", kDictionary},
                                                  {"doc.txt", "Recieved teh cat.\n"},
                                                  {"FIXES", c.fixes}}));
  }
}

// A line that starts with a Ctrl-Z ends the fix list, as it ends every
// list of the suite: nothing after it is read, a bad line neither.
TEST(Fix, AFixListEndsAtACtrlZLine) {
  struct Case {
    const char* what;
    std::string fixes;
  } cases[] = {
      {"at the end", "recieved received\r\nteh the\r\n\x1a"},
      {"before a bad line", "recieved received\nteh the\n\x1a\nca-tt cat\n"},
      {"before a line deciding otherwise", "recieved received\nteh the\n\x1ateh ten\nteh ten\n"},
      {"after a CR", "recieved received\rteh the\r\x1a\x01"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    harness::TempDir dir;
    harness::write_file(dir / "TELVARN.LIS", kDictionary);
    harness::write_file(dir / "doc.txt", "Recieved teh cat.\n");
    harness::write_file(dir / "FIXES", c.fixes);
    auto r = misfix(dir, {"--fix", "FIXES", "doc.txt"});
    EXPECT_EQ(harness::visible(r.err), "");
    EXPECT_EQ(r.out, "doc.txt: replaced 2 occurrences of 2 words\ndoc.MIS: 0 words kept\n");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(harness::read_file(dir / "doc.txt"), "Received the cat.\n");
  }
  // A Ctrl-Z within a replacement is no end of the list: it is refused.
  harness::TempDir dir;
  harness::write_file(dir / "TELVARN.LIS", kDictionary);
  harness::write_file(dir / "doc.txt", "teh\n");
  harness::write_file(dir / "FIXES", "teh t\x1ahe\n");
  EXPECT_EQ(misfix(dir, {"--fix", "FIXES", "doc.txt"}).status, 2);
}

// ---- documents that are no files ----------------------------------------------

bool is_fifo(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0 && S_ISFIFO(st.st_mode);
}

// A FIFO with no writer, a device that never ends, or a link to the FIFO,
// named as a document, is refused without a wait, and the other documents
// are checked all the same; nothing is written.
TEST(Documents, AnythingButARegularFileOrStandardInputIsRefused) {
  struct Mode {
    std::vector<std::string> args;
    bool takes_several;
  } modes[] = {{{"-l", "-n0"}, true}, {{"--json", "-n0"}, true}, {{"--fix", "FIXES"}, false}};
  for (const Mode& m : modes) {
    for (std::string document : {"fifo", "link", "/dev/zero"}) {
      SCOPED_TRACE(m.args[0] + " " + document);
      harness::TempDir dir;
      harness::write_file(dir / "TELVARN.LIS", kDictionary);
      harness::write_file(dir / "FIXES", "teh the\n");
      harness::write_file(dir / "a.txt", "teh\n");
      ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
      ASSERT_EQ(::symlink("fifo", (dir / "link").c_str()), 0);
      Files before = harness::files_in(dir.path);
      std::vector<std::string> args = m.args;
      if (m.takes_several) args.push_back("a.txt");
      args.push_back(document);
      if (m.takes_several) args.push_back("a.txt");
      auto r = misfix(dir, args);
      EXPECT_EQ(r.err, "misfix: " + document + ": not a regular file\n");
      EXPECT_EQ(r.status, 2);
      std::size_t checked = m.takes_several ? 2 : 0;
      std::size_t lines = std::count(r.out.begin(), r.out.end(), '\n');
      EXPECT_EQ(lines, checked) << r.out;
      EXPECT_EQ(harness::files_in(dir.path), before);
      EXPECT_TRUE(is_fifo(dir / "fifo"));
    }
  }
}

// The fix list is read as a document is: a FIFO or a device named as the
// list is refused before the document is touched, and never waited on.
TEST(Documents, AFixListThatIsNoRegularFileIsRefused) {
  for (std::string fixes : {"fifo", "link", "/dev/zero"}) {
    SCOPED_TRACE(fixes);
    harness::TempDir dir;
    harness::write_file(dir / "TELVARN.LIS", kDictionary);
    harness::write_file(dir / "a.txt", "teh\n");
    ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
    ASSERT_EQ(::symlink("fifo", (dir / "link").c_str()), 0);
    Files before = harness::files_in(dir.path);
    auto r = misfix(dir, {"--fix", fixes, "a.txt"});
    EXPECT_EQ(r.err, "misfix: " + fixes + ": not a regular file\n");
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(harness::files_in(dir.path), before);
  }
}

// The review refuses a FIFO as the other modes do, before the terminal is
// taken, and never waits for a writer.
TEST(Documents, TheReviewRefusesAFifo) {
  harness::TempDir dir;
  harness::write_file(dir / "TELVARN.LIS", kDictionary);
  ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
  harness::Terminal t;
  try {
    t = harness::start_on_terminal(MISFIX_EXE, {"fifo"}, dir.path, {"PATH=/usr/bin:/bin"}, true);
  } catch (const std::runtime_error&) {
    GTEST_SKIP() << "no terminal to be had";
  }
  EXPECT_EQ(harness::wait_for_exit(t, 30000), 2);
  EXPECT_NE(t.seen.find("misfix: fifo: not a regular file"), std::string::npos) << t.seen;
  EXPECT_TRUE(is_fifo(dir / "fifo"));
}

// Standard input under any of its names is read where it stands, whatever
// it is: a pipe, a FIFO (which a second open would wait on for a writer
// that may be gone), a regular file.
TEST(Documents, StandardInputUnderAnyNameIsRead) {
  harness::TempDir dir;
  harness::write_file(dir / "TELVARN.LIS", kDictionary);
  harness::write_file(dir / "input.txt", "teh\n");
  ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
  const std::string exe = std::string("'") + MISFIX_EXE + "' -l -n0 ";
  struct Case {
    std::string name;
    std::string shell;  // how standard input is given
  } cases[] = {
      {"/dev/stdin", "printf 'teh\\n' | exec " + exe + "/dev/stdin"},
      {"/proc/self/fd/0", "printf 'teh\\n' | exec " + exe + "/proc/self/fd/0"},
      {"/dev/fd/0", "printf 'teh\\n' | exec " + exe + "/dev/fd/0"},
      {"/dev/stdin", "printf 'teh\\n' > fifo & exec " + exe + "/dev/stdin < fifo"},
      {"/dev/stdin", "exec " + exe + "/dev/stdin < input.txt"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shell);
    harness::Options shell;
    shell.env = {"PATH=/usr/bin:/bin"};
    auto r = harness::run("/bin/bash", {"-c", c.shell}, dir.path, shell);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out, c.name + ":1:1: teh:\n");
    EXPECT_EQ(r.status, 1);
  }
}

// The list named after NOTE.MIS is NOTE.MIS itself: the document is not
// lost under its own list.
TEST(Fix, AListThatWouldBeTheDocumentIsRefused) {
  harness::TempDir dir;
  harness::write_file(dir / "TELVARN.LIS", kDictionary);
  harness::write_file(dir / "NOTE.MIS", "the catt\r\n\x1a");
  harness::write_file(dir / "FIXES", "catt cat\n");
  auto r = misfix(dir, {"--fix", "FIXES", "NOTE.MIS"});
  EXPECT_EQ(r.err, "misfix: NOTE.MIS: the misspelling list would be NOTE.MIS; nothing written\n");
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(harness::read_file(dir / "NOTE.MIS"), "the catt\r\n\x1a");
}

}  // namespace
