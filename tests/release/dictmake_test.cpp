// dictmake: any word list in, a dictionary the checker can use out.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <map>
#include <string>
#include <vector>

#include "tests/release/release_support.h"
#include "tests/support/faults.h"
#include "tests/support/harness.h"

namespace {

using harness::TempDir;

harness::Run dictmake(const std::vector<std::string>& args, const std::string& cwd,
                      const std::string& input = "",
                      const std::string& path = "/usr/bin:/bin") {
  harness::Options o;
  o.env = {"PATH=" + path};
  o.input = input;
  return harness::run(DICTMAKE_EXE, args, cwd, o);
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
    "abcdefghijklmnopq\n"      // longer: kept whole
    "Straightforwardly\n"
    "internationalization\n"
    "acknowledgement's\n"      // whole, and the 15 letters the checker cuts it to
    "abcdefghijklmn'op\n"
    "caf\xc3\xa9\n"            // UTF-8 accented letter: kept
    "na\xefve\r\n"             // Latin-1 accented letter, no UTF-8: the line goes
    "cafe\n"
    "two words\n"              // a blank, a hyphen, a digit, a TAB: dropped
    "well-known\n"
    "x1\n"
    "tab\t\n"
    "mid\rcr\n" +              // a lone CR ends a line too: two words
    std::string("nul\0byte\n", 9) +  // a NUL byte: dropped
    "\n"                       // empty lines: dropped
    "\r\n"
    "can't\n"
    "cant\r\n"
    "can\n"
    "last";                    // no line end at all: kept

const std::string kCraftedDictionary = harness::word_list(
    {"abcdefghijklmn'op", "abcdefghijklmnop", "abcdefghijklmnopq", "acknowledgement",
     "acknowledgement's", "apple", "cafe", "caf\xc3\xa9", "can", "can't", "cant", "cr", "dog",
     "dog's", "dogs", "internationalization", "last", "mid", "ox", "rock'n'roll",
     "straightforwardly", "zebra"});

const std::string kCraftedDropped = "dictmake: 11 lines dropped: not words the checker can match\n";

TEST(Dictmake, MakesASortedWordListOfCheckerWords) {
  TempDir dir;
  harness::write_file(dir / "WORDS", kCraftedInput);
  harness::Run r = dictmake({"WORDS"}, dir.path);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, kCraftedDropped);
  EXPECT_EQ(harness::visible(r.out), harness::visible(kCraftedDictionary));
  EXPECT_EQ(harness::files_in(dir.path),
            (std::map<std::string, std::string>{{"WORDS", kCraftedInput}}));
}

TEST(Dictmake, ReadsStandardInputWithoutAnArgument) {
  TempDir dir;
  harness::Run r = dictmake({}, dir.path, kCraftedInput);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, kCraftedDropped);
  EXPECT_EQ(harness::visible(r.out), harness::visible(kCraftedDictionary));
  EXPECT_TRUE(harness::files_in(dir.path).empty());
}

TEST(Dictmake, GivesTheSameDictionaryBackFromADictionary) {
  // The Ctrl-Z ends the text, so a dictionary is its own word list, also
  // one that the updater wrote.
  TempDir dir;
  harness::write_file(dir / "TELVARN.LIS", kCraftedDictionary);
  harness::Run r = dictmake({"TELVARN.LIS"}, dir.path);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(harness::visible(r.out), harness::visible(kCraftedDictionary));
  EXPECT_EQ(r.err, "");
  harness::write_file(dir / "UPDATED.LIS",
                      harness::crlf_lines({"zebra", "apple"}) + std::string("\x1a\0\r\nold\r\n", 9));
  r = dictmake({"UPDATED.LIS"}, dir.path);
  EXPECT_EQ(harness::visible(r.out), harness::visible(harness::word_list({"apple", "zebra"})));
}

// Every word kept is found by the checker in a document that holds the words
// as written, long ones and apostrophes included.
TEST(Dictmake, TheCheckerFindsEveryWordKept) {
  TempDir dir;
  const std::string words =
      "Straightforwardly\ninternationalization\nacknowledgement's\nabcdefghijklmn'op\n"
      "Rock'n'roll\ndog's\nCAN'T\nox\nincomprehensibilities\n";
  harness::write_file(dir / "words", words);
  harness::Run made = dictmake({"-o", "TELVARN.LIS", "words"}, dir.path);
  ASSERT_EQ(made.status, 0) << made.err;
  harness::write_file(dir / "DOC.TXT", words);
  harness::Run r = harness::run(TELVARN_EXE, {"DOC.TXT"}, dir.path);
  EXPECT_EQ(r.status, 0);
  // The checker cuts the words of 20 and 21 letters into a first word of 16
  // and a second of what follows the letter that did not fit: "ion" and
  // "ties" are words of the document too.
  EXPECT_EQ(harness::read_file(dir / "DOC.MIS"), harness::word_list({"ion", "ties"}));
}

// An accented word is one entry in its folded form, whatever its case and
// whether its accents are marks of their own; misfix then finds it in every
// form.  The checker never matches such an entry, and finds what it found.
TEST(Dictmake, AccentedWordsAreKeptFolded) {
  TempDir dir;
  const std::string words =
      "CAF\xc3\x89\nCaf\xc3\xa9\ncafe\xcc\x81\nDon\xe2\x80\x99t\n\xce\x9b\xcf\x8c\xce\xb3\xce\xbf\xcf\x82\n"
      "Stra\xc3\x9f" "e\nfianc\xc3\xa9" "e\n";
  harness::write_file(dir / "words", words);
  harness::Run made = dictmake({"-o", "TELVARN.LIS", "words"}, dir.path);
  ASSERT_EQ(made.status, 0) << made.err;
  EXPECT_EQ(made.err, "");
  EXPECT_EQ(harness::visible(harness::read_file(dir / "TELVARN.LIS")),
            harness::visible(harness::word_list({"caf\xc3\xa9", "don't", "fianc\xc3\xa9" "e",
                                                 "strasse", "\xce\xbb\xcf\x8c\xce\xb3\xce\xbf\xcf\x83"})));
  harness::write_file(dir / "DOC.TXT", words);
  harness::Run found = harness::run(std::string(BUILD_BIN_DIR) + "/misfix", {"-l", "DOC.TXT"}, dir.path);
  EXPECT_EQ(found.out, "");
  EXPECT_EQ(found.status, 0);
  harness::Run checked = harness::run(TELVARN_EXE, {"DOC.TXT"}, dir.path);
  EXPECT_EQ(checked.status, 0);
  EXPECT_EQ(harness::read_file(dir / "DOC.MIS"),
            harness::word_list({"caf", "cafe", "don", "fianc", "stra"}));
}

// -o writes the file, also over the input it has read.
TEST(Dictmake, WritesTheOutputFile) {
  TempDir dir;
  harness::write_file(dir / "words", "pear\nApple\n");
  harness::Run r = dictmake({"-o", "words", "words"}, dir.path);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(harness::files_in(dir.path),
            (std::map<std::string, std::string>{{"words", harness::word_list({"apple", "pear"})}}));
  r = dictmake({"--output=out.lis"}, dir.path, "b\r\nbb\r\n");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "dictmake: 1 line dropped: not words the checker can match\n");
  EXPECT_EQ(harness::read_file(dir / "out.lis"), harness::word_list({"bb"}));
}

// A failure while the output is written leaves the file of that name as it
// was: the new dictionary takes the name only once it is complete.
TEST(Dictmake, FailedWriteLeavesTheOldOutputAlone) {
  TempDir dir;
  const std::string old = harness::word_list({"old"});
  harness::write_file(dir / "TELVARN.LIS", old);
  std::string words;
  for (int i = 0; i < 20000; ++i) words += "word" + std::string(1, char('a' + i % 26)) +
                                           std::string(1, char('a' + i / 26 % 26)) +
                                           std::string(1, char('a' + i / 676 % 26)) + "\n";
  harness::write_file(dir / "words", words);
  for (const char* call : {"write", "fsync"}) {
    harness::Options o = harness::with_faults(
        {std::string("FAULT_CALL=") + call, "FAULT_NTH=1", "FAULT_ERRNO=ENOSPC"});
    o.env = {"PATH=/usr/bin:/bin"};
    harness::Run r = harness::run(DICTMAKE_EXE, {"-o", "TELVARN.LIS", "words"}, dir.path, o);
    EXPECT_EQ(r.status, 2) << call;
    EXPECT_EQ(r.err, "dictmake: cannot write TELVARN.LIS: No space left on device\n") << call;
    EXPECT_EQ(harness::files_in(dir.path),
              (std::map<std::string, std::string>{{"TELVARN.LIS", old}, {"words", words}}))
        << call;
  }
}

// Each message names the real cause: a symbolic-link loop is no missing
// directory, a file-size limit no full disk, an I/O error no refusal.  The
// old output is left as it was.
TEST(Dictmake, MessagesNameTheRealCause) {
  const std::string old = harness::word_list({"old"});
  std::string words;
  for (int i = 0; i < 2000; ++i) words += "word" + std::string(1, char('a' + i % 26)) +
                                          std::string(1, char('a' + i / 26 % 26)) + "\n";
  struct Case {
    std::vector<std::string> settings;  // for the fault injector
    std::string prefix;                 // a program the run goes through
    std::vector<std::string> args;
    std::string err;
  };
  const Case cases[] = {
      {{}, "", {"-o", "OUT.LIS", "loop"},
       "dictmake: cannot open loop: Too many levels of symbolic links\n"},
      {{}, "", {"-o", "OUT.LIS", "sub"}, "dictmake: cannot open sub: Is a directory\n"},
      {{}, "/usr/bin/prlimit", {"--fsize=4096", DICTMAKE_EXE, "-o", "OUT.LIS", "words"},
       "dictmake: cannot write OUT.LIS: File too large\n"},
      {{"FAULT_CALL=read", "FAULT_NTH=1", "FAULT_ERRNO=EIO"}, "", {"-o", "OUT.LIS", "words"},
       "dictmake: cannot read words: Input/output error\n"},
      {{"FAULT_CALL=write", "FAULT_NTH=1", "FAULT_ERRNO=EIO"}, "", {"-o", "OUT.LIS", "words"},
       "dictmake: cannot write OUT.LIS: Input/output error\n"},
  };
  for (const Case& c : cases) {
    TempDir dir;
    harness::write_file(dir / "words", words);
    harness::write_file(dir / "OUT.LIS", old);
    ASSERT_EQ(::symlink("loop", (dir / "loop").c_str()), 0);
    ASSERT_EQ(::mkdir((dir / "sub").c_str(), 0755), 0);
    harness::Options o = c.settings.empty() ? harness::Options{} : harness::with_faults(c.settings);
    o.env = {"PATH=/usr/bin:/bin"};
    harness::Run r = harness::run(c.prefix.empty() ? DICTMAKE_EXE : c.prefix, c.args, dir.path, o);
    EXPECT_EQ(r.status, 2) << c.err;
    EXPECT_EQ(r.err, c.err);
    ASSERT_EQ(::unlink((dir / "loop").c_str()), 0);
    ASSERT_EQ(::rmdir((dir / "sub").c_str()), 0);
    EXPECT_EQ(harness::files_in(dir.path),
              (std::map<std::string, std::string>{{"OUT.LIS", old}, {"words", words}}))
        << c.err;
  }
}

// Names are host paths: a backslash is a byte of the name.
TEST(Dictmake, NamesAreHostPaths) {
  TempDir dir;
  harness::write_file(dir / "a\\b.txt", "Word\n");
  harness::Run r = dictmake({"-o", "c\\d.lis", "a\\b.txt"}, dir.path);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(harness::files_in(dir.path),
            (std::map<std::string, std::string>{{"a\\b.txt", "Word\n"},
                                                {"c\\d.lis", harness::word_list({"word"})}}));
}

TEST(Dictmake, AnswersHelpAndVersion) {
  TempDir dir;
  harness::Run r = dictmake({"--version"}, dir.path);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "dictmake " TELVARN_VERSION "\n");
  r = dictmake({"--help"}, dir.path);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out.rfind("Usage: dictmake [-o output] [input]\n", 0), 0u) << r.out;
  EXPECT_EQ(r.err, "");
  r = dictmake({"-x"}, dir.path);
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "dictmake: unknown option: -x\ndictmake: usage: dictmake [-o output] [input]\n");
}

// Every spelling of -o that getopt's conventions allow, a long option by
// any unambiguous start of its name, options and operands in any order;
// each bad option named as it was written, then the usage.
TEST(Dictmake, OptionsInEverySpelling) {
  const std::string usage = "dictmake: usage: dictmake [-o output] [input]\n";
  const std::string made = harness::word_list({"word"});
  struct Case {
    std::vector<std::string> args;
    std::string err;
    int status;
    std::string output;  // the file OUT.LIS made, when status is 0
  };
  const Case cases[] = {
      {{"-o", "OUT.LIS", "words"}, "", 0, "OUT.LIS"},
      {{"-oOUT.LIS", "words"}, "", 0, "OUT.LIS"},
      {{"--output=OUT.LIS", "words"}, "", 0, "OUT.LIS"},
      {{"--output", "OUT.LIS", "words"}, "", 0, "OUT.LIS"},
      {{"--out=OUT.LIS", "words"}, "", 0, "OUT.LIS"},
      {{"--o", "OUT.LIS", "words"}, "", 0, "OUT.LIS"},
      {{"words", "-o", "OUT.LIS"}, "", 0, "OUT.LIS"},
      {{"-o", "OUT.LIS", "--", "-w"}, "", 0, "OUT.LIS"},
      {{"--", "-w", "-o"}, usage, 2, ""},
      {{"-o", "-w", "words"}, "", 0, "-w"},
      {{"-x", "words"}, "dictmake: unknown option: -x\n" + usage, 2, ""},
      {{"--nope", "words"}, "dictmake: unknown option: --nope\n" + usage, 2, ""},
      {{"--nope=1", "words"}, "dictmake: unknown option: --nope=1\n" + usage, 2, ""},
      {{"--version=1"}, "dictmake: unknown option: --version=1\n" + usage, 2, ""},
      {{"--=x", "words"}, "dictmake: unknown option: --=x\n" + usage, 2, ""},
      {{"words", "-o"}, "dictmake: option needs an argument: -o\n" + usage, 2, ""},
      {{"words", "--output"}, "dictmake: option needs an argument: --output\n" + usage, 2, ""},
      {{"words", "--out"}, "dictmake: option needs an argument: --out\n" + usage, 2, ""},
      // An unknown letter grouped before another is named itself.
      {{"-qo", "OUT.LIS", "words"}, "dictmake: unknown option: -q\n" + usage, 2, ""},
      {{"words", "words"}, usage, 2, ""},
      {{""}, usage, 2, ""},
  };
  for (const Case& c : cases) {
    TempDir dir;
    harness::write_file(dir / "words", "Word\n");
    harness::write_file(dir / "-w", "Word\n");
    std::string shown;
    for (const std::string& a : c.args) shown += " '" + a + "'";
    harness::Run r = dictmake(c.args, dir.path);
    EXPECT_EQ(r.out, "") << shown;
    EXPECT_EQ(r.err, c.err) << shown;
    EXPECT_EQ(r.status, c.status) << shown;
    std::map<std::string, std::string> files = {{"words", "Word\n"}, {"-w", "Word\n"}};
    if (!c.output.empty()) files[c.output] = made;
    EXPECT_EQ(harness::files_in(dir.path), files) << shown;
  }
  TempDir dir;
  EXPECT_EQ(dictmake({"--he"}, dir.path).out.rfind("Usage: dictmake [-o output] [input]\n", 0), 0u);
  EXPECT_EQ(dictmake({"--ver"}, dir.path).out, "dictmake " TELVARN_VERSION "\n");
}

// The environment that asks getopt to stop at the first operand changes
// nothing: the options may follow the input, as they may for misfix.
TEST(Dictmake, NoEnvironmentChangesTheOptionRules) {
  TempDir dir;
  harness::write_file(dir / "words", "Word\n");
  harness::Options o;
  o.env = {"PATH=/usr/bin:/bin", "POSIXLY_CORRECT=1"};
  harness::Run r = harness::run(DICTMAKE_EXE, {"words", "-o", "OUT.LIS"}, dir.path, o);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(harness::read_file(dir / "OUT.LIS"), harness::word_list({"word"}));
}

// --help and --version written to a full disk are trouble, reported as a
// Linux tool reports it, not the console programs' run-time error.
TEST(Dictmake, HelpToAFullDiskIsTrouble) {
  TempDir dir;
  for (const char* request : {"--help", "--version"}) {
    harness::Run r = harness::run(
        "/bin/sh", {"-c", std::string(DICTMAKE_EXE) + " " + request + " > /dev/full"}, dir.path);
    EXPECT_EQ(r.err, "dictmake: standard output: No space left on device\n") << request;
    EXPECT_EQ(r.status, 2) << request;
  }
}

// Memory running out is status 203, said on standard error; standard
// output, where the dictionary goes, gets nothing.
TEST(Dictmake, MemoryRunningOutIsSaidOnStandardError) {
  if (harness::kAddressSanitizer) GTEST_SKIP() << "the sanitizer wants a huge address space";
  TempDir dir;
  harness::write_file(dir / "words", std::string(24 << 20, 'a'));  // one line of 24 MB
  harness::Run r = harness::run("/usr/bin/prlimit", {"--as=16000000", DICTMAKE_EXE, "words"},
                                dir.path);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "dictmake: Out of memory\n");
  EXPECT_EQ(r.status, 203);
}

// A CR, an LF, or a CR with an LF after it each end one line, as everywhere
// in the suite: a list written with lone CRs is no single line of stray bytes.
TEST(Dictmake, ALoneCrEndsALine) {
  struct Case {
    std::string input;
    const char* what;
  };
  const Case cases[] = {
      {"alpha\rbeta\r", "lone CRs"},
      {"alpha\rbeta", "lone CR, no line end at the end"},
      {"alpha\r\nbeta\r\n", "CR LF"},
      {"alpha\nbeta\n", "LF"},
      {"alpha\r\rbeta\n", "an empty line between two CRs"},
      {"alpha\n\rbeta\r", "an LF, then a CR: an empty line"},
      {"Beta\r\r\nalpha\x1a\rgamma\r", "CR CR LF, and a Ctrl-Z that ends the text"},
  };
  for (const Case& c : cases) {
    TempDir dir;
    harness::Run piped = dictmake({}, dir.path, c.input);
    EXPECT_EQ(piped.status, 0) << c.what;
    EXPECT_EQ(piped.err, "") << c.what;
    EXPECT_EQ(harness::visible(piped.out), harness::visible(harness::word_list({"alpha", "beta"})))
        << c.what;
    harness::write_file(dir / "words", c.input);
    harness::Run named = dictmake({"-o", "OUT.LIS", "words"}, dir.path);
    EXPECT_EQ(named.status, 0) << c.what;
    EXPECT_EQ(harness::visible(harness::read_file(dir / "OUT.LIS")),
              harness::visible(harness::word_list({"alpha", "beta"})))
        << c.what;
  }
}

TEST(Dictmake, MakesTheEmptyDictionaryFromNoWords) {
  TempDir dir;
  harness::Run r = dictmake({}, dir.path, "a\n1\n\n");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(harness::visible(r.out), "<^Z>");
}

TEST(Dictmake, FailsWithoutOutputOnAMissingInputOrTooManyArguments) {
  TempDir dir;
  harness::Run missing = dictmake({"NOSUCH"}, dir.path);
  EXPECT_EQ(missing.status, 2);
  EXPECT_EQ(missing.out, "");
  EXPECT_EQ(missing.err, "dictmake: cannot open NOSUCH: No such file\n");
  harness::write_file(dir / "A", "word\n");
  harness::Run two = dictmake({"A", "A"}, dir.path);
  EXPECT_EQ(two.status, 2);
  EXPECT_EQ(two.out, "");
  EXPECT_EQ(harness::files_in(dir.path),
            (std::map<std::string, std::string>{{"A", "word\n"}}));
}

// ---- hunspell dictionaries -------------------------------------------------

const std::string kHunspellDic = "/usr/share/hunspell/en_US.dic";
const std::string kHunspellAff = "/usr/share/hunspell/en_US.aff";

// The words of the letter that the checker flags against `dictionary`.
std::size_t flagged(const std::string& dictionary) {
  TempDir dir;
  harness::write_file(dir / "TELVARN.LIS", dictionary);
  harness::write_file(dir / "LETTER.TXT",
                      harness::read_file(release::source_path("sample/LETTER.TXT")));
  harness::Run r = harness::run(TELVARN_EXE, {"LETTER.TXT"}, dir.path);
  EXPECT_EQ(r.status, 0);
  std::string list = harness::read_file(dir / "LETTER.MIS");
  std::size_t n = 0;
  for (std::size_t at = 0; (at = list.find("\r\n", at)) != std::string::npos; at += 2) ++n;
  return n;
}

// Debian's en_US: every form its affix rules allow, through unmunch; the
// letter then has fewer flagged words than against the bare stems.
TEST(Dictmake, ExpandsAHunspellDictionary) {
  if (!harness::file_exists(kHunspellDic) || !harness::file_exists(kHunspellAff))
    GTEST_SKIP() << "hunspell-en-us is not installed";
  if (release::find_tool("unmunch").empty()) GTEST_SKIP() << "hunspell-tools is not installed";
  TempDir dir;
  harness::Run expanded = dictmake({kHunspellDic}, dir.path);
  EXPECT_EQ(expanded.status, 0) << expanded.err;
  // The stems alone: the same .dic with no .aff beside it; every line with
  // affix flags is then no word.
  harness::write_file(dir / "stems.dic", harness::read_file(kHunspellDic));
  harness::Run stems = dictmake({"stems.dic"}, dir.path);
  EXPECT_EQ(stems.status, 0);
  std::size_t expanded_lines = 0, stem_lines = 0;
  for (char c : expanded.out) expanded_lines += c == '\n';
  for (char c : stems.out) stem_lines += c == '\n';
  EXPECT_GT(expanded_lines, 100000u);
  EXPECT_GT(expanded_lines, 3 * stem_lines);
  for (const char* word : {"received", "letters", "unhappily", "checking"})
    EXPECT_NE(expanded.out.find("\r\n" + std::string(word) + "\r\n"), std::string::npos) << word;
  std::size_t with_expansion = flagged(expanded.out);
  std::size_t without = flagged(stems.out);
  EXPECT_LT(with_expansion, without);
  EXPECT_LE(with_expansion, 10u);
}

// unmunch takes the first line of a .dic for the count of its words and
// never reads it as one: the first line is a count only when it is a number
// (digits, perhaps with blanks around them, or the byte-order mark of UTF-8
// before them); a word there is a word like any other.
TEST(Dictmake, TheFirstLineOfADicIsACountOnlyWhenItIsANumber) {
  if (release::find_tool("unmunch").empty()) GTEST_SKIP() << "hunspell-tools is not installed";
  const std::string aff = "SET UTF-8\nSFX S Y 1\nSFX S 0 s .\n";
  const std::string all = harness::word_list({"hello", "hellos", "world"});
  struct Case {
    std::string dic;
    std::string dictionary;
    std::string err;
  };
  const Case cases[] = {
      {"2\nhello/S\nworld\n", all, ""},
      {"hello/S\nworld\n", all, ""},
      {"world\nhello/S\n", all, ""},
      {" 2\t\r\nhello/S\r\nworld\r\n", all, ""},
      {"\xef\xbb\xbf" "2\nhello/S\nworld\n", all, ""},
      {"hello/S\rworld\r", all, ""},
      {"2\rhello/S\rworld", all, ""},
      {"12b\nhello/S\nworld\n", all,
       "dictmake: 1 line dropped: not words the checker can match\n"},
      {"", harness::word_list({}), ""},
      {"1\n", harness::word_list({}), ""},
  };
  for (const Case& c : cases) {
    TempDir dir;
    harness::write_file(dir / "en.dic", c.dic);
    harness::write_file(dir / "en.aff", aff);
    harness::Run r = dictmake({"-o", "OUT.LIS", "en.dic"}, dir.path);
    EXPECT_EQ(r.status, 0) << harness::visible(c.dic) << r.err;
    EXPECT_EQ(r.err, c.err) << harness::visible(c.dic);
    EXPECT_EQ(harness::visible(harness::read_file(dir / "OUT.LIS")),
              harness::visible(c.dictionary))
        << harness::visible(c.dic);
    // The .dic and the .aff are as they were, and nothing else is left.
    EXPECT_EQ(harness::files_in(dir.path),
              (std::map<std::string, std::string>{
                  {"en.dic", c.dic}, {"en.aff", aff}, {"OUT.LIS", c.dictionary}}))
        << harness::visible(c.dic);
  }
}

TEST(Dictmake, SaysSoWhenUnmunchIsMissing) {
  TempDir dir;
  harness::write_file(dir / "en.dic", "2\nhello/S\nworld\n");
  harness::write_file(dir / "en.aff", "SET UTF-8\nSFX S Y 1\nSFX S 0 s .\n");
  harness::Run r = dictmake({"-o", "OUT.LIS", "en.dic"}, dir.path, "", dir.path);
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err,
            "dictmake: en.dic is a hunspell dictionary, and expanding it needs unmunch, which is "
            "not installed (Debian package hunspell-tools)\n");
  EXPECT_FALSE(harness::file_exists(dir / "OUT.LIS"));
}

}  // namespace
