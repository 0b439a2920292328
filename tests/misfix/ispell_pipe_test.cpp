// misfix -a, the ispell pipe, end to end: the banner, a result line for
// each word not plainly right with offsets in characters of the line, the
// commands, the personal dictionary kept by #, and the options that
// editors pass.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/harness.h"

namespace {

const std::string kBanner =
    "@(#) International Ispell Version 3.1.20 (but really misfix " TELVARN_VERSION_TEXT ")\n";

const std::string kDictionary = harness::word_list(
    {"after", "bowl", "cat", "here", "it", "on", "received", "relieved", "sat", "the"});

harness::Run pipe(const harness::TempDir& dir, const std::vector<std::string>& args,
                  const std::string& input, std::vector<std::string> env = {}) {
  harness::Options options;
  options.input = input;
  options.env = std::move(env);
  return harness::run(MISFIX_EXE, args, dir.path, options);
}

struct Exchange {
  const char* name;
  std::string input;
  std::string out;  // after the banner
};

// Offsets in characters on either side of U+FFFF (one UTF-16 unit, three
// bytes) and U+10000 (two units, four bytes), and on a line of many
// misspellings, each counted as from the line's start.
TEST(IspellPipe, OffsetsAtTheSurrogateBoundaryAndAlongALongLine) {
  harness::TempDir dir;
  harness::write_file(dir / "TELVARN.LIS", kDictionary);
  auto r = pipe(dir, {"-a", "--no-personal"},
                "!\n^\xef\xbf\xbf" "catt \xf0\x90\x80\x80 catt\xef\xbf\xbf \xf0\x90\x80\x80\xef\xbf\xbf catt\n");
  EXPECT_EQ(r.out, kBanner + "& catt 1 2: cat\n& catt 1 9: cat\n& catt 1 18: cat\n\n");
  std::string line = "^";
  std::string want;
  std::size_t characters = 1;
  for (int i = 0; i < 2000; ++i) {
    const char* word = i % 2 ? "catt" : "recieved";
    want += std::string("& ") + word + (i % 2 ? " 1 " : " 2 ") + std::to_string(characters) +
            (i % 2 ? ": cat\n" : ": received, relieved\n");
    line += std::string(word) + " \xf0\x9f\x98\x80\xef\xbf\xbf ";
    characters += std::string(word).size() + 4;
  }
  r = pipe(dir, {"-a", "--no-personal"}, "!\n" + line + "\n");
  EXPECT_EQ(r.out, kBanner + want + "\n");
  EXPECT_EQ(r.status, 0);
}

// Each exchange in a pipe of its own, against the fixture's dictionary.
TEST(IspellPipe, AnswersEachLine) {
  harness::TempDir dir;
  harness::write_file(dir / "TELVARN.LIS", kDictionary);
  harness::write_file(dir / "EXTRA.LIS", "zzq\n");
  const Exchange cases[] = {
      {"a * for each right word, in turn", "^The catt sat\n",
       "*\n& catt 1 5: cat\n*\n\n"},
      {"terse: the misspellings alone", "!\n^catt on teh bowl\n",
       "& catt 1 1: cat\n& teh 1 9: the\n\n"},
      {"offsets count UTF-8 characters, an emoji as one", "!\n^\xc2\xab" "catt\xc2\xbb \xf0\x9f\x98\x80 recieved\n",
       "& catt 1 2: cat\n& recieved 2 10: received, relieved\n\n"},
      {"an accented word is one, and one character each", "!\n^na\xc3\xafve catt\n",
       "# na\xc3\xafve 1\n& catt 1 7: cat\n\n"},
      {"a * for a word of one letter too", "^Caf\xc3\xa9 I cat\n",
       "& Caf\xc3\xa9 1 1: Cat\n*\n*\n\n"},
      {"a line with no ^ counts from its first byte", "!\ncatt\n", "& catt 1 0: cat\n\n"},
      {"no suggestion: a # line", "!\n^xqzvw\n", "# xqzvw 1\n\n"},
      {"the occurrence's case", "!\n^Recieved RECIEVED\n",
       "& Recieved 2 1: Received, Relieved\n& RECIEVED 2 10: RECEIVED, RELIEVED\n\n"},
      {"CR LF lines, an empty line", "^catt\r\n\r\n", "& catt 1 1: cat\n\n\n"},
      {"the last line without its LF", "^catt", "& catt 1 1: cat\n\n"},
      {"a line that starts as a command, checked after ^", "^*catt\n", "& catt 1 2: cat\n\n"},
      {"@ accepts for the session, in any case", "@CATT\n^catt sat\n", "*\n*\n\n"},
      {"* and & accept at once", "*catt\n&Teh\n^catt teh\n", "*\n*\n\n"},
      {"commands answer nothing", "!\n%\n+\n-\n~tex\n~latin1\n#\n", ""},
      {"verbose again after terse", "!\n^cat\n%\n^cat\n", "\n*\n\n"},
      {"a Ctrl-Z ends what the line says", "!\n^catt \x1a teh\n", "& catt 1 1: cat\n\n"},
  };
  for (const Exchange& c : cases) {
    auto r = pipe(dir, {"-a", "--no-personal"}, c.input);
    EXPECT_EQ(harness::visible(r.out), harness::visible(kBanner + c.out)) << c.name;
    EXPECT_EQ(r.err, "") << c.name;
    EXPECT_EQ(r.status, 0) << c.name;
  }
  // The further lists, the suggestion count and the dictionary named.
  auto r = pipe(dir, {"-a", "--no-personal", "-p", "EXTRA.LIS", "-n", "1"}, "!\n^zzq recieved\n");
  EXPECT_EQ(r.out, kBanner + "& recieved 1 5: received\n\n");
  r = pipe(dir, {"-a", "--no-personal", "-d", "EXTRA.LIS"}, "!\n^zzq catt\n");
  EXPECT_EQ(r.out, kBanner + "# catt 5\n\n");
  EXPECT_EQ(harness::files_in(dir.path).size(), 2u);  // nothing written
}

// The markup modes: + and ~ with a type's name switch to one, - back to
// the command line's; ~ with a name of none changes nothing.
TEST(IspellPipe, CommandsSwitchTheMarkupMode) {
  harness::TempDir dir;
  harness::write_file(dir / "TELVARN.LIS", kDictionary);
  const std::string text = "& tetx 1 2: the\n& catt 1 7: cat\n\n";
  const std::string tex = "& catt 1 7: cat\n\n";
  const std::string line = "^\\tetx catt\n";
  auto r = pipe(dir, {"-a", "--no-personal"},
                "!\n" + line + "+\n" + line + "-\n" + line + "~tex\n" + line + "~latin1\n" + line +
                    "~text\n" + line);
  EXPECT_EQ(r.out, kBanner + text + tex + text + tex + tex + text);
  r = pipe(dir, {"-a", "-t", "--no-personal"}, "!\n" + line + "-\n" + line + "~nroff\n" + line);
  EXPECT_EQ(r.out, kBanner + tex + tex + "& etx 3 3: it, cat, sat\n& catt 1 7: cat\n\n");
}

// * and & take a word into the personal dictionary, # writes them there in
// the list format; @ and a pipe without the personal dictionary write
// nothing.
TEST(IspellPipe, HashKeepsTheWordsInThePersonalDictionary) {
  harness::TempDir dir;
  harness::write_file(dir / "TELVARN.LIS", kDictionary);
  const std::vector<std::string> env = {"XDG_DATA_HOME=" + dir.path + "/data"};
  const std::string personal = dir / "data/telvarn/PERSONAL.LIS";
  auto r = pipe(dir, {"-a"}, "*Zzq\n&QQX\n@xqzvw\n!\n^zzq qqx xqzvw\n", env);
  EXPECT_EQ(r.out, kBanner + "\n");
  EXPECT_FALSE(harness::file_exists(personal));  // no # yet
  r = pipe(dir, {"-a"}, "*Zzq\n&QQX\n@xqzvw\n#\n", env);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(harness::read_file(personal), harness::word_list({"qqx", "zzq"}));
  r = pipe(dir, {"-a"}, "!\n^zzq qqx xqzvw\n", env);  // read back by the next pipe
  EXPECT_EQ(r.out, kBanner + "& xqzvw 1 9: zzq\n\n");  // the two words right
  r = pipe(dir, {"-a", "--no-personal"}, "*abcq\n#\n", env);
  EXPECT_EQ(harness::read_file(personal), harness::word_list({"qqx", "zzq"}));
}

// A # that cannot write the personal dictionary is said on standard error
// and the pipe goes on, the word still right for the session.
TEST(IspellPipe, AFailedSaveIsSaidAndThePipeGoesOn) {
  harness::TempDir dir;
  harness::write_file(dir / "TELVARN.LIS", kDictionary);
  harness::write_file(dir / "data", "a file where the data directory should be\n");
  auto r = pipe(dir, {"-a"}, "*zzq\n#\n!\n^zzq catt\n", {"XDG_DATA_HOME=" + dir.path + "/data"});
  EXPECT_EQ(r.out, kBanner + "& catt 1 5: cat\n\n");
  EXPECT_NE(r.err.find("nothing added"), std::string::npos) << r.err;
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(harness::read_file(dir / "data"), "a file where the data directory should be\n");
}

// The options editors pass are taken; -v and -vv show the banner alone.
TEST(IspellPipe, TakesTheOptionsEditorsPass) {
  harness::TempDir dir;
  harness::write_file(dir / "TELVARN.LIS", kDictionary);
  for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
           {"-vv"}, {"-v"}, {"-a", "-vv"}, {"-vv", "-d", "missing.lis"}}) {
    auto r = pipe(dir, args, "^catt\n");
    EXPECT_EQ(r.out, kBanner) << args[0];
    EXPECT_EQ(r.status, 0) << args[0];
  }
  const std::vector<std::string> ispell_options = {
      "-a", "-m", "-B", "-C", "-S", "-P", "-i", "utf-8", "-T", "tex",
      "-w", "'", "-W", "3", "-t", "-H", "--mode=markdown", "--no-personal"};
  auto r = pipe(dir, ispell_options, "!\n^catt\n");
  EXPECT_EQ(r.out, kBanner + "& catt 1 1: cat\n\n");
  EXPECT_EQ(r.err, "");
  // ... and apply to the bare list that Emacs reads for a large region.
  std::vector<std::string> list_options = ispell_options;
  list_options[0] = "-l";
  r = pipe(dir, list_options, "The catt sat on teh bowl.\n");
  EXPECT_EQ(r.out, "catt\nteh\n");
  EXPECT_EQ(r.status, 0);
  // A personal dictionary that editors name with -p before it is first
  // written is taken as empty there; elsewhere a list not there is trouble.
  r = pipe(dir, {"-a", "--no-personal", "-p", "new.pws"}, "!\n^catt\n");
  EXPECT_EQ(r.out, kBanner + "& catt 1 1: cat\n\n");
  EXPECT_EQ(r.status, 0);
  r = pipe(dir, {"-l", "--no-personal", "-p", "new.pws"}, "catt\n");
  EXPECT_EQ(r.out, "catt\n");
  EXPECT_EQ(r.status, 0);
  harness::write_file(dir / "doc.txt", "catt\n");
  r = pipe(dir, {"-l", "--no-personal", "-p", "new.pws", "doc.txt"}, "");
  EXPECT_EQ(r.err, "misfix: new.pws: No such file\n");
  EXPECT_EQ(r.status, 2);
  // A bad command line is still refused.
  struct Refusal {
    std::vector<std::string> args;
    const char* message;
  };
  const Refusal refusals[] = {
      {{"-a", "doc.txt"}, "misfix: -a and --lsp read standard input: 'doc.txt' is a document named\n"},
      {{"-a", "-l"}, "misfix: -a and --lsp exclude -l, --json, --fix and each other\n"},
      {{"-a", "--mode=troff"},
       "misfix: invalid mode: 'troff' (text, markdown, html, tex, man, email, gitcommit, rst, asciidoc or auto)\n"},
      {{"-a", "-i"}, "misfix: option '-i' requires an argument\n"},
  };
  for (const Refusal& f : refusals) {
    auto bad = pipe(dir, f.args, "");
    EXPECT_EQ(bad.out, "");
    EXPECT_EQ(bad.err.substr(0, bad.err.find('\n') + 1), f.message);
    EXPECT_EQ(bad.status, 2);
  }
}

// A dictionary that cannot be read ends the pipe before its banner, so an
// editor shows the trouble rather than a pipe that answers nothing.
TEST(IspellPipe, AMissingDictionaryEndsItBeforeTheBanner) {
  harness::TempDir dir;
  auto r = pipe(dir, {"-a", "--no-personal", "-d", "none.lis"}, "^catt\n");
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "misfix: none.lis: No such file\n");
  EXPECT_EQ(r.status, 2);
}

}  // namespace
