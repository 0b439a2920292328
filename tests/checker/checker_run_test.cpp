// The checker run from the outside: the built program in a fresh directory,
// its exact console output, its exit status and every file it leaves.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "tests/checker/run_support.h"

using namespace checker_test;
using harness::TempDir;
using harness::word_list;

namespace {

// The helper that builds the dictionaries also builds the expected .MIS contents, so both kinds of
// list have one format: words in ascending byte order, each ended by CR LF, then a closing Ctrl-Z.
const std::string kCatDictionary = word_list({"cat", "saw", "the"});
const std::string kNoDictionary = "\r\nUnable to locate the spelling list. Aborting TELVARN.\r\n";
const std::string kNoSource = "Unable to read the source file. Aborting TELVARN.\r\n";
// Both prompts stand on one line because answers from a redirected standard input are not echoed,
// and neither are their line ends.
const std::string kPrompts = "Source file : Alternate dictionary : ";

// Expected console text when the .MIS file cannot be created. The error number appears in the text
// alone: the tests that use this expect exit status 0, unlike the failures further down, whose
// number is also the status.
std::string output_file_failure(int error) {
  return "\r\nUnable to open the output file. Error code is " + std::to_string(error) +
         "\r\nProgram terminating.\r\n";
}

// ---- complete runs ------------------------------------------------------

TEST(CheckerRun, CompleteRunReportsAndWritesTheList) {
  TempDir dir;
  const std::string letter =
      "Dear Sir,\r\n\r\nI recieved your letter; the cat's bowl is ready for the letter.\r\n"
      "Yours, A. Smith\r\n\x1a";
  // Eleven of the 13 distinct words are listed, which leaves "for" and "recieved". The entries
  // must stay in byte order, with a shorter word before its extension: "your" before "yours".
  const std::string dictionary = word_list(
      {"bowl", "cat's", "dear", "is", "letter", "ready", "sir", "smith", "the", "your", "yours"});
  put(dir, "LETTER.TXT", letter);
  put(dir, "TELVARN.LIS", dictionary);
  auto r = telvarn(dir, {"LETTER.TXT"});
  // The numbers are words counted, distinct words and misspelt words. "I" and "A" are too short to
  // count, which leaves 15; "the" and "letter" come twice, hence 13 distinct.
  EXPECT_EQ(r.out, complete_output("LETTER.TXT", 15, 13, 2));
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
  // Comparing the whole directory also proves that the inputs are unchanged and that no temporary
  // file stays behind.
  EXPECT_EQ(harness::files_in(dir.path),
            (Files{{"LETTER.TXT", letter},
                   {"TELVARN.LIS", dictionary},
                   {"LETTER.MIS", word_list({"for", "recieved"})}}));
}

TEST(CheckerRun, EveryOccurrenceCountsButEachWordIsKeptOnce) {
  TempDir dir;
  put(dir, "CAT.TXT", "The cat saw the cat.");
  put(dir, "TELVARN.LIS", kCatDictionary);
  auto r = telvarn(dir, {"CAT.TXT"});
  // "The" and "the" fold to one word: five occurrences, three distinct words.
  EXPECT_EQ(r.out, complete_output("CAT.TXT", 5, 3, 0));
  EXPECT_EQ(r.status, 0);
  // With nothing misspelt the list is still created and holds just its end mark.
  EXPECT_EQ(harness::read_file(dir / "CAT.MIS"), "\x1a");
}

TEST(CheckerRun, SourceWithoutCountedWordsGivesZeros) {
  TempDir dir;
  put(dir, "EMPTY.TXT", "");
  // One-letter words are scanned but lie below kShortestCountedWord, and "42", "--" and "." hold
  // no letter, so every total is zero.
  put(dir, "ONES.TXT", "a I 42 -- . x\r\n");
  put(dir, "TELVARN.LIS", kCatDictionary);
  for (const char* source : {"EMPTY.TXT", "ONES.TXT"}) {
    auto r = telvarn(dir, {source});
    EXPECT_EQ(r.out, complete_output(source, 0, 0, 0));
    EXPECT_EQ(r.status, 0);
  }
  EXPECT_EQ(harness::read_file(dir / "EMPTY.MIS"), "\x1a");
  EXPECT_EQ(harness::read_file(dir / "ONES.MIS"), "\x1a");
}

TEST(CheckerRun, ArgumentsAfterTheSecondAreIgnored) {
  TempDir dir;
  put(dir, "DOC.TXT", "cat dog eel");
  put(dir, "TELVARN.LIS", word_list({"cat"}));
  put(dir, "ALT.LIS", word_list({"dog"}));
  auto r = telvarn(dir, {"DOC.TXT", "ALT.LIS", "MORE.LIS", "EVEN.MORE"});
  // "cat" comes from the main dictionary and "dog" from the second argument, so "eel" alone is
  // misspelt.
  EXPECT_EQ(r.out, complete_output("DOC.TXT", 3, 3, 1));
  EXPECT_EQ(harness::read_file(dir / "DOC.MIS"), word_list({"eel"}));
  // The three files put here and DOC.MIS; the two extra names neither exist nor get created.
  EXPECT_EQ(harness::files_in(dir.path).size(), 4u);
}

// Bytes that are no letters, LF-only line ends, a line of thousands of bytes
// and no Ctrl-Z at the end.
TEST(CheckerRun, AnyBytesAreSeparators) {
  TempDir dir;
  std::string source = "caf\xe9 na\xefve\nab";
  // The zero byte is appended as a char, since appending a string literal would stop in front of
  // it. It must split "ab" from "cd".
  source += '\0';
  source += "cd\n";
  for (int i = 0; i < 1000; ++i) source += "word ";
  source += "\nzz";
  for (int b = 0x80; b <= 0xFF; ++b) source += char(b);
  // Ctrl-Z is left out because it would end the text here and lose the last "zz" and "end"; the
  // apostrophe is left out because it can belong to a word.
  for (int b = 0x00; b <= 0x40; ++b)
    if (b != 0x1A && b != 0x27) source += char(b);
  source += "zz\nend";
  put(dir, "ODD.TXT", source);
  put(dir, "TELVARN.LIS", word_list({"ab", "caf", "end", "word"}));
  auto r = telvarn(dir, {"ODD.TXT"});
  // The count is caf, na, ve, ab, cd (5), "word" 1000 times, "zz" twice and "end": 1008. Eight are
  // distinct, and four of those are in the dictionary.
  EXPECT_EQ(r.out, complete_output("ODD.TXT", 1008, 8, 4));
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(harness::read_file(dir / "ODD.MIS"), word_list({"cd", "na", "ve", "zz"}));
}

// Words in scattered order, no two alike, half of them misspelt: every one
// is counted once and the list holds exactly the other half, in byte order.
// (The table's work per word is counted in the word table's own tests.)
TEST(CheckerRun, TwoHundredThousandDistinctWordsInScatteredOrder) {
  TempDir dir;
  const int kWords = 200000;
  // Writes i as four base-26 digits, the highest first: 0 gives "aaaa", 27 gives "aabb". As 26^4
  // is 456976, all 200000 words differ, and rising numbers give rising byte order.
  auto word_of = [](int i) {
    std::string w(4, 'a');
    for (int k = 3; k >= 0; --k, i /= 26) w[std::size_t(k)] = char('a' + i % 26);
    return w;
  };
  std::vector<int> order(kWords);
  // 7919 shares no factor with 200000, so the products modulo kWords visit every index exactly
  // once: 0, 7919, 15838 and so on. Changing either number must keep this, or words would repeat
  // and the totals fail.
  for (int i = 0; i < kWords; ++i) order[std::size_t(i)] = int((std::int64_t(i) * 7919) % kWords);
  std::string source, dictionary, misspelled;
  for (int i : order) source += word_of(i) + (i % 10 == 0 ? "\r\n" : " ");
  // Going through i in rising order yields both lists already sorted: even numbers are known
  // words, odd ones make up the expected output.
  for (int i = 0; i < kWords; ++i) (i % 2 == 0 ? dictionary : misspelled) += word_of(i) + "\r\n";
  put(dir, "BIG.TXT", source);
  put(dir, "TELVARN.LIS", dictionary + "\x1a");
  auto r = telvarn(dir, {"BIG.TXT"});
  EXPECT_EQ(r.out, complete_output("BIG.TXT", kWords, kWords, kWords / 2));
  EXPECT_EQ(r.status, 0);
  // A plain truth test, so that a mismatch does not print two strings of 600 KB.
  EXPECT_TRUE(harness::read_file(dir / "BIG.MIS") == misspelled + "\x1a");
}

// ---- names from the prompts ---------------------------------------------

TEST(CheckerRun, PromptsAskForBothNames) {
  TempDir dir;
  put(dir, "DOC.TXT", "cat dog eel");
  put(dir, "TELVARN.LIS", word_list({"cat"}));
  put(dir, "ALT.LIS", word_list({"dog"}));
  harness::Options o;
  o.input = "DOC.TXT\r\nALT.LIS\r\n";
  auto r = telvarn(dir, {}, o);
  EXPECT_EQ(r.out, kPrompts + complete_output("DOC.TXT", 3, 3, 1));
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(harness::read_file(dir / "DOC.MIS"), word_list({"eel"}));
}

TEST(CheckerRun, MissingSourceIsReportedAfterBothAnswers) {
  TempDir dir;
  put(dir, "TELVARN.LIS", kCatDictionary);
  harness::Options o;
  o.input = "MISSING.TXT\r\nALT.LIS\r\n";
  auto r = telvarn(dir, {}, o);
  // The missing ALT.LIS goes unmentioned, because the unreadable source ends the run first.
  EXPECT_EQ(r.out, kPrompts + kNoSource);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(harness::files_in(dir.path), (Files{{"TELVARN.LIS", kCatDictionary}}));
}

// An empty answer names standard input; what follows the answers is the
// document, read whole, well past the console's own buffer.
TEST(CheckerRun, EmptyAnswerReadsTheDocumentFromStandardInput) {
  TempDir dir;
  put(dir, "TELVARN.LIS", kCatDictionary);
  harness::Options o;
  // The first empty line stands for the source, the second for no alternate dictionary, so no "not
  // found" message is expected.
  o.input = "\r\n\r\n";
  // 200 lines of 22 bytes and the final "dog" make 4403 bytes with 200 * 5 + 1 = 1001 counted
  // words.
  for (int i = 0; i < 200; ++i) o.input += "The cat saw the cat.\r\n";
  o.input += "dog";
  auto r = telvarn(dir, {}, o);
  EXPECT_EQ(r.out, kPrompts + "READING  \r\nCHECKING SPELLING\r\n" + statistics("", 1001, 4, 1));
  EXPECT_EQ(r.status, 0);
  // The list's name is the source's name with the extension .MIS; from an empty name that leaves
  // ".MIS".
  EXPECT_EQ(harness::files_in(dir.path),
            (Files{{"TELVARN.LIS", kCatDictionary}, {".MIS", word_list({"dog"})}}));
}

// ---- the three early ends and the alternate dictionary ------------------

TEST(CheckerRun, SourceThatCannotBeReadEndsTheRun) {
  TempDir dir;
  put(dir, "TELVARN.LIS", kCatDictionary);
  std::filesystem::create_directory(dir / "DOCS");
  // An absent file, a directory, and a DOS-style path through a directory that does not exist must
  // all give the same message.
  for (const char* source : {"MISSING.TXT", "DOCS", "NODIR\\A.TXT"}) {
    auto r = telvarn(dir, {source, "ALT.LIS"});
    EXPECT_EQ(r.out, kNoSource) << source;
    EXPECT_EQ(r.status, 0);
  }
  // The directory DOCS is still there but is not expected here, since files_in reports files and
  // not directories.
  EXPECT_EQ(harness::files_in(dir.path), (Files{{"TELVARN.LIS", kCatDictionary}}));
}

TEST(CheckerRun, NoDictionaryLeavesAnEarlierListAlone) {
  TempDir dir;
  const std::string old_list = word_list({"old"});
  put(dir, "LETTER.TXT", "the cat");
  put(dir, "LETTER.MIS", old_list);
  put(dir, "ALT.LIS", kCatDictionary);
  std::filesystem::create_directory(dir / "bin");
  harness::Options o;
  // An empty directory and one that does not exist: the search has places to look but finds no
  // TELVARN.LIS. The alternate in the current directory must not take its place.
  o.env = {"PATH=" + dir / "bin" + ":/no/such/dir"};
  auto r = telvarn(dir, {"LETTER.TXT", "ALT.LIS"}, o);
  EXPECT_EQ(r.out, kNoDictionary);
  EXPECT_EQ(r.status, 0);
  // The old LETTER.MIS survives because the list is not created until the main dictionary has been
  // found.
  EXPECT_EQ(harness::files_in(dir.path), (Files{{"LETTER.TXT", "the cat"},
                                                {"LETTER.MIS", old_list},
                                                {"ALT.LIS", kCatDictionary}}));
}

TEST(CheckerRun, ListThatCannotBeCreatedEndsTheRunWithItsNumber) {
  TempDir dir;
  put(dir, "LETTER.TXT", "the cat");
  put(dir, "TELVARN.LIS", kCatDictionary);
  put(dir, "ALT.LIS", kCatDictionary);
  std::filesystem::create_directory(dir / "LETTER.MIS");  // error 5
  auto r = telvarn(dir, {"LETTER.TXT", "ALT.LIS"});
  EXPECT_EQ(r.out, output_file_failure(5));
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(harness::files_in(dir.path).size(), 3u);

  // The number printed is whatever the create returned: here too many open
  // files, 4, from the third open (source, dictionary, list).
  std::filesystem::remove(dir / "LETTER.MIS");
  // The directory is removed first so that the injected fault is what fails. No alternate is
  // named, as opening one would shift the count of opens. EMFILE is 24 on Linux, so the expected 4
  // also checks that the host's number is translated.
  harness::Options o = with_faults({"FAULT_CALL=open", "FAULT_NTH=3", "FAULT_ERRNO=EMFILE"});
  r = telvarn(dir, {"LETTER.TXT"}, o);
  EXPECT_EQ(r.out, output_file_failure(4));
  EXPECT_EQ(r.status, 0);
  EXPECT_FALSE(harness::file_exists(dir / "LETTER.MIS"));
}

TEST(CheckerRun, AlternateDictionaryThatCannotBeOpenedIsLeftOut) {
  TempDir dir;
  put(dir, "DOC.TXT", "cat dog");
  put(dir, "TELVARN.LIS", word_list({"cat"}));
  std::filesystem::create_directory(dir / "ADIR");
  // Both rounds share one directory, so the second also replaces the DOC.MIS left by the first.
  for (const char* alternate : {"NOALT.LIS", "ADIR"}) {
    auto r = telvarn(dir, {"DOC.TXT", alternate});
    EXPECT_EQ(r.out, "Alternate dictionary not found.\r\n" + complete_output("DOC.TXT", 2, 2, 1));
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(harness::read_file(dir / "DOC.MIS"), word_list({"dog"}));
  }
}

// ---- the dictionary along PATH ------------------------------------------

TEST(CheckerRun, DictionaryIsFoundAlongTheHostPath) {
  TempDir dir;
  put(dir, "DOC.TXT", "cat dog");
  std::filesystem::create_directory(dir / "bin");
  std::filesystem::create_directory(dir / "share");
  put(dir, "share/TELVARN.LIS", word_list({"dog"}));
  harness::Options o;
  // Host variables such as LIBRARY_PATH and MANPATH often come before PATH.
  o.env = {"HOME=/", "LIBRARY_PATH=/usr/lib", "MANPATH=/usr/share/man",
           "PATH=" + dir / "bin" + ":" + dir / "share" + ":/usr/bin"};
  // The empty "bin" comes first on PATH, so the search has to go on to "share". That list knows
  // "dog" alone, so "cat" is reported.
  auto r = telvarn(dir, {"DOC.TXT"}, o);
  EXPECT_EQ(r.out, complete_output("DOC.TXT", 2, 2, 1));
  EXPECT_EQ(harness::read_file(dir / "DOC.MIS"), word_list({"cat"}));

  // One in the current directory is taken first.
  put(dir, "TELVARN.LIS", word_list({"cat"}));
  r = telvarn(dir, {"DOC.TXT"}, o);
  // The totals are the same as before; it is the word in DOC.MIS that tells which dictionary was
  // used.
  EXPECT_EQ(r.out, complete_output("DOC.TXT", 2, 2, 1));
  EXPECT_EQ(harness::read_file(dir / "DOC.MIS"), word_list({"dog"}));
  EXPECT_EQ(harness::files_in(dir.path).size(), 4u);
}

// ---- the list never empties a file being read ---------------------------

TEST(CheckerRun, ListNamedLikeTheSourceLeavesItIntact) {
  const std::string note = "the cat saw a dgo\r\n";
  // The second spelling reaches the same file through the case-blind match.
  for (const char* source : {"NOTE.MIS", "note.mis"}) {
    // Each spelling gets its own directory, since with both files present a case-blind match could
    // pick the other one.
    TempDir dir;
    put(dir, source, note);
    put(dir, "TELVARN.LIS", kCatDictionary);
    auto r = telvarn(dir, {source});
    // Creating the list would empty the source while it is open for reading, so the create is
    // refused with 5, the number a directory in its place gives.
    EXPECT_EQ(r.out, output_file_failure(5)) << source;
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(harness::files_in(dir.path),
              (Files{{source, note}, {"TELVARN.LIS", kCatDictionary}}));
  }
}

TEST(CheckerRun, ListNamedLikeTheAlternateLeavesItIntact) {
  TempDir dir;
  const std::string alternate = word_list({"dgo"});
  put(dir, "LETTER.TXT", "the cat saw a dgo");
  put(dir, "LETTER.MIS", alternate);
  put(dir, "TELVARN.LIS", kCatDictionary);
  // The alternate is already open when LETTER.MIS is to be created from LETTER.TXT, so the run
  // must end before the file is emptied.
  auto r = telvarn(dir, {"LETTER.TXT", "LETTER.MIS"});
  EXPECT_EQ(r.out, output_file_failure(5));
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(harness::files_in(dir.path), (Files{{"LETTER.TXT", "the cat saw a dgo"},
                                                {"LETTER.MIS", alternate},
                                                {"TELVARN.LIS", kCatDictionary}}));
}

// ---- failures that stop the run -----------------------------------------

TEST(CheckerRun, FullDiskForTheListStopsTheRun) {
  TempDir dir;
  put(dir, "NAME.TXT", "the cat saw a dgo");
  put(dir, "TELVARN.LIS", kCatDictionary);
  // On Linux /dev/full can be opened for writing but fails each write with "no space left", so the
  // create succeeds and the error comes later.
  std::filesystem::create_symlink("/dev/full", dir / "NAME.MIS");
  auto r = telvarn(dir, {"NAME.TXT"});
  const std::string head = "READING  NAME.TXT\r\nCHECKING SPELLING\r\n";
  // An ASSERT, because substr(head.size()) below throws when the output is shorter than the head.
  ASSERT_EQ(r.out.substr(0, head.size()), head);
  EXPECT_TRUE(is_report(r.out.substr(head.size()), 101)) << harness::visible(r.out);
  EXPECT_EQ(r.status, 101);
  // The link must be neither replaced by a regular file nor removed after the failure.
  EXPECT_EQ(std::filesystem::read_symlink(dir / "NAME.MIS"), "/dev/full");
  EXPECT_EQ(harness::files_in(dir.path).size(), 2u);
}

TEST(CheckerRun, FailingReadOfTheSourceStopsTheRun) {
  TempDir dir;
  put(dir, "DOC.TXT", "the cat");
  put(dir, "TELVARN.LIS", kCatDictionary);
  harness::Options o = with_faults({"FAULT_CALL=read", "FAULT_NTH=1", "FAULT_ERRNO=EIO"});
  // While a read error is pending the end-of-file test answers false, so a scan loop without its
  // error check would run forever; the timeout turns that into a failed test.
  o.timeout_seconds = 10;
  auto r = telvarn(dir, {"DOC.TXT"}, o);
  const std::string head = "READING  DOC.TXT\r\n";
  ASSERT_EQ(r.out.substr(0, head.size()), head);
  EXPECT_TRUE(is_report(r.out.substr(head.size()), 5)) << harness::visible(r.out);
  EXPECT_EQ(r.status, 5);
  // The list was created before the source was read, and the run stops without writing even the
  // closing Ctrl-Z.
  EXPECT_EQ(harness::read_file(dir / "DOC.MIS"), "");
}

TEST(CheckerRun, StandardOutputOnAFullDevice) {
  TempDir dir;
  put(dir, "DOC.TXT", "the cat");
  put(dir, "TELVARN.LIS", kCatDictionary);
  // The shell receives the program as $0 and its argument as $@; exec replaces the shell, so the
  // status is the program's own.
  auto r = harness::run("/bin/sh", {"-c", "exec \"$0\" \"$@\" >/dev/full", TELVARN_EXE, "DOC.TXT"},
                        dir.path);
  EXPECT_EQ(r.status, 101);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "");
  // The list was created before the first line could be written.
  EXPECT_EQ(harness::files_in(dir.path), (Files{{"DOC.TXT", "the cat"},
                                                {"TELVARN.LIS", kCatDictionary},
                                                {"DOC.MIS", ""}}));
}

// Runs telvarn with standard output on a pipe whose reading end is already
// closed; returns the exit status.
int run_into_closed_pipe(const std::string& cwd, const std::vector<std::string>& args) {
  int p[2];
  if (pipe(p) != 0) throw std::runtime_error("pipe");
  // Closed before the fork, so that no process holds a reading end and the child's first write to
  // the pipe fails.
  close(p[0]);
  pid_t pid = fork();
  if (pid < 0) {
    close(p[1]);
    throw std::runtime_error("fork");
  }
  if (pid == 0) {
    dup2(p[1], 1);
    close(p[1]);
    // The child leaves through _exit, which skips the exit handlers and stream flushing inherited
    // from the test process. 126 and 127 keep a failed set-up apart from the expected status.
    if (chdir(cwd.c_str()) != 0) _exit(126);
    std::vector<char*> argv{const_cast<char*>(TELVARN_EXE)};
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    // With an empty environment there is no PATH, so the dictionary has to be in `cwd`.
    char* envp[] = {nullptr};
    execve(TELVARN_EXE, argv.data(), envp);
    _exit(127);
  }
  close(p[1]);
  int st = 0;
  while (waitpid(pid, &st, 0) != pid)
    if (errno != EINTR) throw std::runtime_error("waitpid");
  // A child killed by a signal comes back as 128 plus its number: death by SIGPIPE, 13, would give
  // 141 and not pass for the expected 32.
  return WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
}

TEST(CheckerRun, StandardOutputOnAClosedPipe) {
  TempDir dir;
  put(dir, "DOC.TXT", "The cat saw the cat.");
  put(dir, "TELVARN.LIS", kCatDictionary);
  // The statistics fill the console's buffer: its write meets the closed
  // pipe, and the error number is the host's, 32.
  EXPECT_EQ(run_into_closed_pipe(dir.path, {"DOC.TXT"}), 32);
  // The closing Ctrl-Z shows that the list was complete although the console output failed.
  EXPECT_EQ(harness::read_file(dir / "DOC.MIS"), "\x1a");
}

// A limit on the address space stands in for a machine whose memory runs
// out; the table grows until then, and the run ends with error 203.
TEST(CheckerRun, NoMemoryForTheTableStopsTheRun) {
  if (harness::kAddressSanitizer)
    GTEST_SKIP() << "the sanitizers need more address space than the limit leaves";
  TempDir dir;
  std::string source;
  // Five base-26 digits keep all 700000 words distinct. At most half full, one table for them
  // needs 2097152 slots of 16 bytes, 32 MB, well above the limit of 20000 KB; growing also holds
  // the old and new slots at once.
  for (int i = 0; i < 700000; ++i) {
    std::string w(5, 'a');
    for (int k = 4, n = i; k >= 0; --k, n /= 26) w[std::size_t(k)] = char('a' + n % 26);
    source += w + ' ';
  }
  put(dir, "BIG.TXT", source);
  put(dir, "TELVARN.LIS", kCatDictionary);
  auto r = harness::run("/bin/sh", {"-c", "ulimit -v 20000 && exec \"$0\" BIG.TXT", TELVARN_EXE},
                        dir.path);
  const std::string head = "READING  BIG.TXT\r\n";
  // The head must appear, which shows that the program starts within the limit and runs out of
  // memory during the scan.
  ASSERT_EQ(r.out.substr(0, head.size()), head) << harness::visible(r.out);
  EXPECT_TRUE(is_report(r.out.substr(head.size()), 203)) << harness::visible(r.out);
  EXPECT_EQ(r.status, 203);
  EXPECT_EQ(harness::read_file(dir / "BIG.MIS"), "");
}

}  // namespace
