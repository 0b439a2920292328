// misfix at a real terminal (a pseudo-terminal): the screens it draws, the
// files it leaves after each way out, and the terminal's mode afterwards.
//
// Every wait is for text on the screen, bounded only against a hang.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <sys/xattr.h>

#include <algorithm>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "tests/support/faults.h"
#include "tests/support/harness.h"
#include "tests/support/pty.h"

namespace {

using Files = std::map<std::string, std::string>;

constexpr int kHang = 30000;  // milliseconds, only against a hang
constexpr std::string_view kClear = "\x1b[H\x1b[2J";
constexpr std::string_view kPrompt = "\r\n> ";
constexpr std::string_view kQuestionEnd = "(y/n) ";

// Text as the screen shows it: the control sequences taken out, CR dropped.
std::string plain(std::string_view s) {
  std::string out;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '\x1b' && i + 1 < s.size() && s[i + 1] == '[') {
      i += 2;
      while (i < s.size() && !(s[i] >= 0x40 && s[i] <= 0x7E)) ++i;
      continue;
    }
    if (s[i] != '\r') out += s[i];
  }
  return out;
}

// The text of the last screen drawn.
std::string last_screen(const harness::Terminal& t) {
  std::size_t at = t.seen.rfind(kClear);
  return plain(at == std::string::npos ? t.seen : t.seen.substr(at + kClear.size()));
}

// Starts misfix on a terminal in its normal mode, as a shell leaves it.
bool start(harness::Terminal& t, const harness::TempDir& dir, const std::vector<std::string>& args,
           const std::vector<std::string>& env = {"PATH=/usr/bin:/bin"}) {
  try {
    t = harness::start_on_terminal(MISFIX_EXE, args, dir.path, env, true);
  } catch (const std::runtime_error&) {
    return false;
  }
  return true;
}

// Waits for a screen drawn after `from` that holds `text` and is drawn to its
// end (`ending`).
bool drawn_after(harness::Terminal& t, std::size_t from, std::string_view text,
                 std::string_view ending = kPrompt) {
  if (!harness::wait_for_after(t, from, text, kHang)) return false;
  return harness::wait_for_after(t, t.seen.find(text, from), ending, kHang);
}

// Types `keys`, then waits for a screen that holds `text` and is drawn to
// its end (`ending`).
bool press(harness::Terminal& t, std::string_view keys, std::string_view text,
           std::string_view ending = kPrompt) {
  std::size_t from = t.seen.size();
  harness::type(t, keys);
  return drawn_after(t, from, text, ending);
}

// Waits for the first screen.
bool first_screen(harness::Terminal& t, std::string_view text) { return press(t, "", text); }

// The program ended with `status` and left the terminal as the shell had it.
void expect_end(harness::Terminal& t, int status) {
  EXPECT_EQ(harness::wait_for_exit(t, kHang), status) << harness::visible(t.seen);
  EXPECT_TRUE(t.canonical_after) << "the terminal is left without line reading";
  EXPECT_TRUE(t.echo_after) << "the terminal is left without echo";
}

// q, and y to the question whether to end without saving: status 1.
void quit_unsaved(harness::Terminal& t) {
  harness::type(t, "q");
  harness::type(t, "y");
  expect_end(t, 1);
}

#define START(t, dir, ...)                                              \
  do {                                                                  \
    if (!start(t, dir, __VA_ARGS__)) GTEST_SKIP() << "no pseudo-terminal"; \
  } while (0)

// -l with no file at a terminal has nothing to read: the usage error.
TEST(ListAtTerminal, WithNoFileIsAUsageError) {
  harness::TempDir dir;
  harness::Terminal t;
  START(t, dir, {"-l"});
  EXPECT_EQ(harness::wait_for_exit(t, kHang), 2);
  EXPECT_NE(t.seen.find("misfix: no source file named"), std::string::npos)
      << harness::visible(t.seen);
}

// ---- the sample letter ------------------------------------------------

std::string source_file(const std::string& relative) {
  return harness::read_file(std::string(SOURCE_DIR) + "/" + relative);
}

void put_sample(const harness::TempDir& dir) {
  harness::write_file(dir / "LETTER.TXT", source_file("sample/LETTER.TXT"));
  harness::write_file(dir / "TELVARN.LIS", source_file("data/TELVARN.LIS"));
  harness::write_file(dir / "TELVARN.FRQ", source_file("data/TELVARN.FRQ"));
}

std::string replaced(std::string text, const std::vector<std::pair<std::string, std::string>>& r) {
  for (const auto& [from, to] : r) {
    std::size_t at = text.find(from);
    if (at != std::string::npos) text.replace(at, from.size(), to);
  }
  return text;
}

// The screen of the first occurrence, its suggestions those that -l gives.
std::string sample_first_screen(const harness::TempDir& dir) {
  harness::Run l = harness::run(MISFIX_EXE, {"-l", "LETTER.TXT"}, dir.path);
  std::string first = l.out.substr(0, l.out.find('\n'));
  std::string listed = "LETTER.TXT:3:53: recieved: ";
  EXPECT_EQ(first.substr(0, listed.size()), listed);
  std::string numbered;
  std::size_t n = 0;
  for (std::size_t at = listed.size(); at < first.size();) {
    std::size_t end = std::min(first.find(", ", at), first.size());
    numbered += "  " + std::to_string(++n) + "  " + first.substr(at, end - at) + "\n";
    at = end + 2;
  }
  return "LETTER.TXT:3:53: recieved   word 1 of 6, 1st of 1\n"
         "\n"
         " 2: \n"
         " 3: Thank you for your letter of the fourth of March. I recieved it on Monday,\n"
         " 4: together with the plans for the new reading room, and I have passed a copy\n"
         "\n" +
         numbered +
         "\n" + (n == 1 ? "1" : "1-" + std::to_string(n)) +
         " replace  r type  R type for all  i leave  I leave all  k keep  a add\n"
         "u undo  x save and end  q quit  ? keys\n"
         "\n"
         "> ";
}

TEST(ReviewAtTerminal, TheScreenOfAnOccurrence) {
  harness::TempDir dir;
  put_sample(dir);
  harness::Terminal t;
  START(t, dir, {"LETTER.TXT"});
  ASSERT_TRUE(first_screen(t, "word 1 of 6")) << harness::visible(t.seen);
  std::string expected = sample_first_screen(dir);
  EXPECT_EQ(last_screen(t), expected);
  // The occurrence, and only it, in reverse video.
  EXPECT_NE(t.seen.find("I \x1b[7mrecieved\x1b[27m it"), std::string::npos);
  ASSERT_TRUE(press(t, "?", "Press any key to go back.", "back."));
  EXPECT_NE(last_screen(t).find("  k     keep the word"), std::string::npos);
  ASSERT_TRUE(press(t, " ", "word 1 of 6"));
  EXPECT_EQ(last_screen(t), expected);
  harness::type(t, "q");
  expect_end(t, 1);
}

// The letter corrected with keys alone leaves only the proper name, kept
// in the list; dictupdate then learns it, and nothing is misspelt.
TEST(ReviewAtTerminal, TheSampleLetterCorrectedWithKeysAlone) {
  harness::TempDir dir;
  put_sample(dir);
  std::string letter = harness::read_file(dir / "LETTER.TXT");
  harness::Terminal t;
  START(t, dir, {"LETTER.TXT"});
  ASSERT_TRUE(first_screen(t, "1  received")) << harness::visible(t.seen);
  const char* steps[][2] = {
      {"1", "1  separate"},   {"1", "1  definitely"}, {"1", "1  accommodate"},
      {"1", "Quennell   word 5 of 6"}, {"k", "1  until"}, {"1", "every misspelling reviewed"},
  };
  for (auto& step : steps) ASSERT_TRUE(press(t, step[0], step[1])) << step[1] << harness::visible(t.seen);
  EXPECT_NE(last_screen(t).find("5 occurrences replaced, 0 left, 1 word kept"), std::string::npos)
      << last_screen(t);
  std::size_t from = t.seen.size();
  harness::type(t, "x");
  ASSERT_TRUE(harness::wait_for_after(t, from, "dictupdate\r\n", kHang)) << harness::visible(t.seen);
  EXPECT_NE(t.seen.find("LETTER.TXT: replaced 5 occurrences, left 0\r\n"
                        "LETTER.MIS: 1 word kept (quennell), ready for dictupdate\r\n",
                        from),
            std::string::npos)
      << harness::visible(t.seen.substr(from));
  expect_end(t, 0);
  EXPECT_EQ(harness::read_file(dir / "LETTER.TXT"),
            replaced(letter, {{"recieved", "received"},
                              {"seperate", "separate"},
                              {"definately", "definitely"},
                              {"accomodate", "accommodate"},
                              {"untill", "until"}}));
  EXPECT_EQ(harness::read_file(dir / "LETTER.MIS"), harness::word_list({"quennell"}));

  harness::Run learn = harness::run(std::string(BUILD_BIN_DIR) + "/dictupdate", {"LETTER.MIS"},
                                    dir.path);
  EXPECT_EQ(learn.status, 0) << learn.out << learn.err;
  harness::Run after = harness::run(MISFIX_EXE, {"-l", "LETTER.TXT"}, dir.path);
  EXPECT_EQ(after.status, 0) << after.out << after.err;
  EXPECT_EQ(after.out, "");
}

// ---- a small document ---------------------------------------------------

const std::string kDictionary = harness::word_list(
    {"a", "and", "cat", "dog", "here", "mat", "on", "received", "sat", "the"});

const std::string kDocument =
    "Teh cat sat on teh mat.\n"
    "A dogg and a dogg.\n"
    "Zorp zorp here.\n"
    "The catt.\n";

void put_small(const harness::TempDir& dir, const std::string& document = kDocument) {
  harness::write_file(dir / "TELVARN.LIS", kDictionary);
  harness::write_file(dir / "doc.txt", document);
}

// doc.txt reviewed at a terminal up to its first screen, which must show
// `first`.
#define START_REVIEW(t, dir, first)        \
  do {                                     \
    START(t, dir, {"doc.txt"});            \
    ASSERT_TRUE(first_screen(t, first));   \
  } while (0)

// R, I, k and u, and the list holding the kept word only.
TEST(ReviewAtTerminal, EveryOccurrenceOfAWordAndUndo) {
  harness::TempDir dir;
  put_small(dir);
  harness::Terminal t;
  START_REVIEW(t, dir, "doc.txt:1:1: Teh   word 1 of 4, 1st of 2");
  // R: the typed word for both, each in its occurrence's case.
  ASSERT_TRUE(press(t, "R", "Replace every remaining Teh with: ", "with: "));
  ASSERT_TRUE(press(t, "the\r", "doc.txt:2:3: dogg   word 2 of 4, 1st of 2"));
  ASSERT_TRUE(press(t, "I", "doc.txt:3:1: Zorp   word 3 of 4, 1st of 2"));
  ASSERT_TRUE(press(t, "k", "doc.txt:4:5: catt   word 4 of 4, 1st of 1"));
  // Back to the keep, then to a leave of one occurrence, then back again.
  ASSERT_TRUE(press(t, "u", "Undone: Zorp kept"));
  EXPECT_NE(last_screen(t).find("Zorp   word 3 of 4, 1st of 2"), std::string::npos);
  ASSERT_TRUE(press(t, "i", "doc.txt:3:6: zorp   word 3 of 4, 2nd of 2"));
  ASSERT_TRUE(press(t, "u", "Undone: Zorp left"));
  ASSERT_TRUE(press(t, "k", "catt   word 4 of 4"));
  ASSERT_TRUE(press(t, "1", "every misspelling reviewed"));
  EXPECT_NE(last_screen(t).find("3 occurrences replaced, 2 left, 1 word kept"), std::string::npos)
      << last_screen(t);
  // Undo reaches as far back as the start, and no further.
  for (const char* undone : {"Undone: catt -> cat", "Undone: Zorp kept", "Undone: every dogg left",
                             "Undone: every Teh -> the", "Nothing to undo."})
    ASSERT_TRUE(press(t, "u", undone)) << undone;
  EXPECT_NE(last_screen(t).find("Teh   word 1 of 4, 1st of 2"), std::string::npos);
  for (const char* k : {"R", "the\r", "I", "k"}) harness::type(t, k);
  ASSERT_TRUE(press(t, "1", "every misspelling reviewed"));
  harness::type(t, "x");
  expect_end(t, 1);
  EXPECT_EQ(harness::files_in(dir.path),
            (Files{{"TELVARN.LIS", kDictionary},
                   {"doc.txt", "The cat sat on the mat.\nA dogg and a dogg.\nZorp zorp here.\nThe cat.\n"},
                   {"doc.MIS", harness::word_list({"zorp"})}}));
  EXPECT_NE(t.seen.find("doc.txt: replaced 3 occurrences, left 2\r\n"
                        "doc.MIS: 1 word kept (zorp), ready for dictupdate\r\n"),
            std::string::npos);
}

// A suggestion takes the occurrence's case pattern; a typed word with a
// capital is taken as typed, after editing with Backspace, Ctrl-U and the
// arrow keys; one in lower case takes the occurrence's case.
TEST(ReviewAtTerminal, ByNumberAndByTyping) {
  harness::TempDir dir;
  put_small(dir, "RECIEVED on\r\nRecieved a dogg\r\nTeh\r\n");
  harness::Terminal t;
  START_REVIEW(t, dir, "1  RECEIVED");
  ASSERT_TRUE(press(t, "1", "1  Received"));
  // An empty one cancels; Escape too.
  ASSERT_TRUE(press(t, "r", "Replace Recieved with: ", "with: "));
  ASSERT_TRUE(press(t, "\r", "Cancelled."));
  ASSERT_TRUE(press(t, "r", "Replace Recieved with: ", "with: "));
  ASSERT_TRUE(press(t, "xyz\x1b", "Cancelled."));
  EXPECT_NE(last_screen(t).find("Recieved   word 1 of 3, 2nd of 2"), std::string::npos);
  // "junk" wiped by Ctrl-U; "recieved" mended by the arrows, Backspace and
  // the Delete key: the r typed at the start stays lower case.
  ASSERT_TRUE(press(t, "r", "with: ", "with: "));
  ASSERT_TRUE(press(t, "junk\x15recieved", "with: recieved", "\x1b[K"));
  ASSERT_TRUE(press(t, "\x1b[D\x1b[D\x1b[D\x1b[D\x7f", "with: receved", "\x1b[K"));
  ASSERT_TRUE(press(t, "\x1b[Ci", "with: received", "\x1b[K"));
  ASSERT_TRUE(press(t, "\x1b[H\x1b[3~R\x1b[F!", "with: Received!", "\x1b[K"));
  ASSERT_TRUE(press(t, "\x7f\r", "dogg   word 2 of 3"));
  ASSERT_TRUE(press(t, "r", "with: ", "with: "));
  ASSERT_TRUE(press(t, "DOG\r", "Teh   word 3 of 3"));
  ASSERT_TRUE(press(t, "r", "with: ", "with: "));
  ASSERT_TRUE(press(t, "the\r", "every misspelling reviewed"));
  harness::type(t, "x");
  expect_end(t, 0);
  EXPECT_EQ(harness::read_file(dir / "doc.txt"), "RECEIVED on\r\nReceived a DOG\r\nThe\r\n");
  EXPECT_EQ(harness::read_file(dir / "doc.MIS"), harness::word_list({}));
}

// A run of two words is offered with its blank, and chosen by its number
// it is written so, in the occurrence's case.
TEST(ReviewAtTerminal, ATwoWordSuggestionIsWrittenWithItsBlank) {
  harness::TempDir dir;
  harness::write_file(dir / "TELVARN.LIS", harness::word_list({"cat", "player", "sat", "tennis"}));
  harness::write_file(dir / "doc.txt", "Tennisplayer sat\r\n");
  harness::Terminal t;
  START_REVIEW(t, dir, "1  Tennis player");
  ASSERT_TRUE(press(t, "1", "every misspelling reviewed"));
  harness::type(t, "x");
  expect_end(t, 0);
  EXPECT_EQ(harness::read_file(dir / "doc.txt"), "Tennis player sat\r\n");
}

// A typed replacement that the dictionaries do not hold, once confirmed, is
// written as it is, named on standard error, and the status says
// misspellings remain.
TEST(ReviewAtTerminal, AReplacementNotInTheDictionariesIsNamed) {
  harness::TempDir dir;
  put_small(dir, "Recieved a dogg\r\n");
  harness::Terminal t;
  START_REVIEW(t, dir, "Recieved   word 1 of 2");
  ASSERT_TRUE(press(t, "r", "Replace Recieved with: ", "with: "));
  ASSERT_TRUE(press(t, "Recievd\r", "Recievd is not in the dictionaries", kQuestionEnd));
  ASSERT_TRUE(press(t, "y", "dogg   word 2 of 2"));
  ASSERT_TRUE(press(t, "r", "Replace dogg with: ", "with: "));
  ASSERT_TRUE(press(t, "dog-cat\r", "every misspelling reviewed"));
  harness::type(t, "x");
  expect_end(t, 1);
  EXPECT_EQ(harness::read_file(dir / "doc.txt"), "Recievd a dog-cat\r\n");
  EXPECT_NE(t.seen.find("\r\ndoc.txt: replaced 2 occurrences, left 0\r\n"
                        "doc.MIS: 0 words kept, ready for dictupdate\r\n"
                        "misfix: doc.txt: Recievd is not in the dictionaries; replaced all the "
                        "same\r\n"),
            std::string::npos)
      << harness::visible(t.seen.substr(t.seen.size() > 300 ? t.seen.size() - 300 : 0));
  EXPECT_EQ(t.seen.find("dog-cat is not"), std::string::npos);
}

// A typed replacement that the dictionaries lack is applied only once the
// user says so: n goes back to editing it, Escape there back to the choice.
// A hyphen split is held only when both its parts are.
TEST(ReviewAtTerminal, AReplacementNotInTheDictionariesIsAskedAbout) {
  harness::TempDir dir;
  put_small(dir, "Recieved a dogg, a dogg.\r\n");
  harness::Terminal t;
  START_REVIEW(t, dir, "Recieved   word 1 of 2");
  ASSERT_TRUE(press(t, "r", "Replace Recieved with: ", "with: "));
  ASSERT_TRUE(press(t, "receivedd\r",
                    "\r\nreceivedd is not in the dictionaries; use it all the same? (y/n) ",
                    kQuestionEnd));
  EXPECT_NE(last_screen(t).find("Recieved   word 1 of 2"), std::string::npos) << last_screen(t);
  // n: the text is there to mend; mended, it is held and taken at once, in
  // the occurrence's case.
  ASSERT_TRUE(press(t, "n", "Replace Recieved with: receivedd", "\x1b[K"));
  ASSERT_TRUE(press(t, "\x7f\r", "dogg   word 2 of 2, 1st of 2"));
  // R with a split of which one part is not held: asked, then back to the
  // choice by n and Escape, nothing decided.
  ASSERT_TRUE(press(t, "R", "Replace every remaining dogg with: ", "with: "));
  ASSERT_TRUE(press(t, "cat-dogg\r",
                    "\r\ncat-dogg is not in the dictionaries (dogg); use it all the same? (y/n) ",
                    kQuestionEnd));
  ASSERT_TRUE(press(t, "n", "with: cat-dogg", "\x1b[K"));
  ASSERT_TRUE(press(t, "\x1b", "Cancelled."));
  EXPECT_NE(last_screen(t).find("dogg   word 2 of 2, 1st of 2"), std::string::npos) << last_screen(t);
  // y takes it, for every occurrence.
  ASSERT_TRUE(press(t, "R", "Replace every remaining dogg with: ", "with: "));
  ASSERT_TRUE(press(t, "cat-dogg\r", "(dogg); use it all the same? (y/n) ", kQuestionEnd));
  ASSERT_TRUE(press(t, "y", "every misspelling reviewed"));
  EXPECT_NE(last_screen(t).find("3 occurrences replaced, 0 left, 0 words kept"), std::string::npos)
      << last_screen(t);
  ASSERT_TRUE(press(t, "u", "Undone: every dogg -> cat-dogg"));
  // Ctrl-C at the question ends the run, nothing written.
  ASSERT_TRUE(press(t, "R", "with: ", "with: "));
  ASSERT_TRUE(press(t, "catt\r", "catt is not in the dictionaries", kQuestionEnd));
  harness::type(t, "\x03");
  expect_end(t, 130);
  EXPECT_EQ(harness::files_in(dir.path),
            (Files{{"TELVARN.LIS", kDictionary}, {"doc.txt", "Recieved a dogg, a dogg.\r\n"}}));
}

// A typed word in lower case takes each occurrence's case pattern, as a
// chosen suggestion does: Teh gets The, TEH gets THE; one with a capital is
// written as typed.
TEST(ReviewAtTerminal, ATypedWordTakesTheCaseOfTheOccurrence) {
  harness::TempDir dir;
  put_small(dir, "Teh cat. TEH mat. Teh dogg\r\nteh DOGG\r\n");
  harness::Terminal t;
  START_REVIEW(t, dir, "doc.txt:1:1: Teh   word 1 of 2, 1st of 4");
  ASSERT_TRUE(press(t, "r", "Replace Teh with: ", "with: "));
  ASSERT_TRUE(press(t, "the\r", "doc.txt:1:10: TEH   word 1 of 2, 2nd of 4"));
  ASSERT_TRUE(press(t, "R", "Replace every remaining TEH with: ", "with: "));
  ASSERT_TRUE(press(t, "the\r", "doc.txt:1:23: dogg   word 2 of 2, 1st of 2"));
  ASSERT_TRUE(press(t, "r", "Replace dogg with: ", "with: "));
  ASSERT_TRUE(press(t, "Dog\r", "doc.txt:2:5: DOGG   word 2 of 2, 2nd of 2"));
  ASSERT_TRUE(press(t, "r", "Replace DOGG with: ", "with: "));
  ASSERT_TRUE(press(t, "dog\r", "every misspelling reviewed"));
  harness::type(t, "x");
  expect_end(t, 0);
  EXPECT_EQ(harness::read_file(dir / "doc.txt"), "The cat. THE mat. The Dog\r\nthe DOG\r\n");
}

// The save rewrites the document as --fix does, keeping its mode and its
// extended attributes.
TEST(ReviewAtTerminal, TheSaveKeepsTheModeAndAttributesOfTheDocument) {
  harness::TempDir dir;
  put_small(dir, "RECIEVED on\r\n");
  std::string doc = dir / "doc.txt";
  ASSERT_EQ(::chmod(doc.c_str(), 0600), 0);
  bool attributes = ::lsetxattr(doc.c_str(), "user.origin", "scanner", 7, 0) == 0;
  harness::Terminal t;
  START_REVIEW(t, dir, "1  RECEIVED");
  ASSERT_TRUE(press(t, "1", "every misspelling reviewed"));
  harness::type(t, "x");
  expect_end(t, 0);
  EXPECT_EQ(harness::read_file(doc), "RECEIVED on\r\n");
  struct stat st;
  ASSERT_EQ(::stat(doc.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0600u);
  if (attributes) {
    char value[16] = {};
    EXPECT_EQ(::lgetxattr(doc.c_str(), "user.origin", value, sizeof value), 7);
    EXPECT_STREQ(value, "scanner");
  }
}

// ---- ways out that write nothing -----------------------------------------

TEST(ReviewAtTerminal, QuitAsksWhenThereAreChoicesAndWritesNothing) {
  harness::TempDir dir;
  put_small(dir);
  harness::write_file(dir / "doc.MIS", harness::word_list({"teh"}));
  Files before = harness::files_in(dir.path);
  harness::Terminal t;
  START_REVIEW(t, dir, "word 1 of 4");
  ASSERT_TRUE(press(t, "i", "2nd of 2"));
  ASSERT_TRUE(press(t, "k", "dogg"));
  ASSERT_TRUE(press(t, "q", "End without saving 2 choices? (y/n)"));
  ASSERT_TRUE(press(t, "n", "dogg   word 2 of 4"));
  ASSERT_TRUE(press(t, "q", "End without saving 2 choices? (y/n)"));
  std::size_t from = t.seen.size();
  harness::type(t, "y");
  ASSERT_TRUE(harness::wait_for_after(t, from, "doc.txt: nothing written\r\n", kHang));
  expect_end(t, 1);
  EXPECT_EQ(harness::files_in(dir.path), before);
}

TEST(ReviewAtTerminal, QuitWithoutChoicesDoesNotAsk) {
  harness::TempDir dir;
  put_small(dir);
  Files before = harness::files_in(dir.path);
  harness::Terminal t;
  START_REVIEW(t, dir, "word 1 of 4");
  harness::type(t, "q");
  expect_end(t, 1);
  EXPECT_EQ(t.seen.find("End without saving"), std::string::npos);
  EXPECT_EQ(harness::files_in(dir.path), before);
}

// Ctrl-C ends at once, without asking; SIGTERM and SIGHUP end the program by
// that signal.  The terminal's mode is put back first each time.
TEST(ReviewAtTerminal, CtrlCAndEndingSignalsWriteNothing) {
  struct Case {
    const char* name;
    int signal;  // 0: Ctrl-C typed
    int status;
  };
  for (const Case& c : {Case{"Ctrl-C", 0, 130}, Case{"SIGTERM", SIGTERM, 128 + SIGTERM},
                        Case{"SIGHUP", SIGHUP, 128 + SIGHUP}}) {
    SCOPED_TRACE(c.name);
    harness::TempDir dir;
    put_small(dir);
    Files before = harness::files_in(dir.path);
    harness::Terminal t;
    START_REVIEW(t, dir, "word 1 of 4");
    ASSERT_TRUE(press(t, "1", "2nd of 2"));
    ASSERT_TRUE(press(t, "r", "with: ", "with: "));
    ASSERT_TRUE(press(t, "half", "with: half", "\x1b[K"));
    if (c.signal == 0) harness::type(t, "\x03");
    else kill(t.pid, c.signal);
    expect_end(t, c.status);
    EXPECT_EQ(harness::files_in(dir.path), before);
  }
}

// A document changed by someone else during the review is not written over.
TEST(ReviewAtTerminal, ADocumentChangedMeanwhileIsNotWritten) {
  harness::TempDir dir;
  put_small(dir);
  harness::Terminal t;
  START_REVIEW(t, dir, "word 1 of 4");
  ASSERT_TRUE(press(t, "1", "2nd of 2"));
  std::string theirs = kDocument + "A line added meanwhile.\n";
  harness::write_file(dir / "doc.txt", theirs);
  std::size_t from = t.seen.size();
  harness::type(t, "x");
  ASSERT_TRUE(harness::wait_for_after(t, from, "misfix: doc.txt changed since it was read; nothing written",
                                      kHang))
      << harness::visible(t.seen.substr(from));
  expect_end(t, 2);
  EXPECT_EQ(harness::files_in(dir.path), (Files{{"TELVARN.LIS", kDictionary}, {"doc.txt", theirs}}));
}

// As with --fix, a misspelling list that would be a file the run reads (the
// dictionary, here) is refused before the review starts: an "x" typed at
// once saves nothing, and the dictionary stays as it was.
TEST(ReviewAtTerminal, AListThatWouldBeTheDictionaryIsRefused) {
  harness::TempDir dir;
  put_small(dir);
  harness::write_file(dir / "doc.MIS", kDictionary);
  Files before = harness::files_in(dir.path);
  harness::Terminal t;
  START(t, dir, {"-d", "doc.MIS", "doc.txt"});
  harness::type(t, "x");
  expect_end(t, 2);
  EXPECT_NE(t.seen.find("misfix: doc.MIS: the misspelling list would be doc.MIS; nothing written"),
            std::string::npos)
      << harness::visible(t.seen);
  EXPECT_EQ(harness::files_in(dir.path), before);
}

// A write to the terminal that fails ends the run with the terminal's mode
// put back and nothing written.
TEST(ReviewAtTerminal, AFailedWriteToTheTerminalPutsItBack) {
  harness::TempDir dir;
  put_small(dir);
  Files before = harness::files_in(dir.path);
  harness::Terminal t;
  START(t, dir, {"doc.txt"},
        harness::fault_environment(
            {"PATH=/usr/bin:/bin", "FAULT_CALL=write", "FAULT_STD=1", "FAULT_NTH=2"}));
  ASSERT_TRUE(first_screen(t, "word 1 of 4"));
  harness::type(t, "1");
  ASSERT_TRUE(harness::wait_for(t, "misfix: terminal: ", kHang)) << harness::visible(t.seen);
  expect_end(t, 2);
  EXPECT_EQ(harness::files_in(dir.path), before);
}

// ---- the terminal --------------------------------------------------------

// Only our own few sequences reach the terminal: every other control byte,
// every high byte (in a locale that is not UTF-8) comes as visible text.
std::string without_our_sequences(std::string s) {
  std::string out;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '\x1b') {
      std::size_t end = i + 2;
      while (end < s.size() && s[end] >= '0' && s[end] <= '9') ++end;
      std::string_view seq(s.data() + i, end + 1 <= s.size() ? end + 1 - i : s.size() - i);
      bool ours = seq == "\x1b[H" || seq == "\x1b[2J" || seq == "\x1b[7m" || seq == "\x1b[27m" ||
                  seq == "\x1b[K" || (seq.size() > 3 && seq.back() == 'C' && seq[1] == '[');
      if (ours) {
        i = end;
        continue;
      }
    }
    out += s[i];
  }
  return out;
}

TEST(ReviewAtTerminal, AHostileDocumentCannotDriveTheTerminal) {
  harness::TempDir dir;
  const char bytes[] =
      "\x1b]0;owned\x07\x1b[2J\x1b[31mred\x1b[0m \x1b[1;1H\x9b" "31m\x90q\x9c\x08\x08\x7f"
      "\x00\x05\xff\xc2\x9b" "2J";
  std::string attack(bytes, sizeof bytes - 1);
  std::string document = attack + "\n" + "zorp " + attack + " zorp\r\n" + attack + "\x1a" + attack;
  harness::write_file(dir / "TELVARN.LIS",
                      harness::word_list({"a", "cat", "mred", "owned", "red", "the"}));
  std::string name = "doc\x1b[31m.txt";
  harness::write_file(dir / name, document);
  harness::Terminal t;
  START(t, dir, {name});
  ASSERT_TRUE(first_screen(t, "zorp   word 1 of")) << harness::visible(t.seen);
  harness::resize(t, 24, 40);
  ASSERT_TRUE(press(t, "", "zorp   word 1 of"));
  ASSERT_TRUE(press(t, "r", "with: ", "with: "));
  // An escape sequence typed is no text: the empty replacement cancels.
  ASSERT_TRUE(press(t, "\x1b[31m\r", "Cancelled."));
  ASSERT_TRUE(press(t, "i", ".txt:2:57: zorp")) << harness::visible(t.seen);
  quit_unsaved(t);
  std::string shown = without_our_sequences(t.seen);
  for (std::size_t i = 0; i < shown.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(shown[i]);
    EXPECT_TRUE((c >= 0x20 && c < 0x7F) || c == '\r' || c == '\n')
        << "byte " << int(c) << " reached the terminal: "
        << harness::visible(shown.substr(i > 40 ? i - 40 : 0, 80));
  }
  std::string screen = plain(t.seen);
  EXPECT_NE(screen.find("doc^[[31m.txt:2:1: zorp"), std::string::npos) << screen;
  EXPECT_NE(screen.find("^[]0;owned^G^[[2J^[[31mred^[[0m ^[[1;1H\\x9b31m\\x90q\\x9c^H^H^?^@^E\\xff"),
            std::string::npos)
      << screen;
  EXPECT_NE(screen.find("doc^[[31m.txt: nothing written\n"), std::string::npos) << screen;
  EXPECT_EQ(harness::read_file(dir / name), document);
}

// Each screen line fits the width, and a long line is cut around the
// occurrence so that it stays in view, before and after a resize.
TEST(ReviewAtTerminal, AResizeRedrawsToTheNewWidth) {
  harness::TempDir dir;
  std::string left, right;
  for (int i = 0; i < 30; ++i) left += "the cat ";
  for (int i = 0; i < 30; ++i) right += " a mat";
  put_small(dir, "a dog\n" + left + "zorp" + right + "\n" + right + "\n");
  harness::Terminal t;
  START(t, dir, {"doc.txt"});
  auto check = [&](std::size_t columns) {
    std::string screen = last_screen(t);
    std::size_t start = 0, longest = 0;
    for (std::size_t end; (end = screen.find('\n', start)) != std::string::npos; start = end + 1)
      longest = std::max(longest, end - start);
    EXPECT_LE(longest, columns) << screen;
    EXPECT_NE(screen.find(" 2: ..."), std::string::npos) << screen;
    EXPECT_NE(screen.find("t zorp a m"), std::string::npos) << screen;
    // The short line before is cut away by the same window.
    EXPECT_NE(screen.find(" 1: ...\n"), std::string::npos) << screen;
  };
  ASSERT_TRUE(first_screen(t, "doc.txt:2:241: zorp"));
  check(80);
  EXPECT_NE(t.seen.find("\x1b[7mzorp\x1b[27m"), std::string::npos);
  for (int columns : {40, 25, 120}) {
    SCOPED_TRACE(columns);
    std::size_t from = t.seen.size();
    harness::resize(t, 24, columns);
    ASSERT_TRUE(drawn_after(t, from, "doc.txt:2:241: zorp"));
    check(std::size_t(columns));
  }
  harness::type(t, "q");
  expect_end(t, 1);
}

// A line of megabytes, and a word of a hundred thousand letters, are
// drawn from the bytes around the occurrence only.
TEST(ReviewAtTerminal, AHugeLineAndAHugeWord) {
  harness::TempDir dir;
  std::string filler;
  for (int i = 0; i < 400000; ++i) filler += "a cat ";
  std::string huge(100000, 'q');
  put_small(dir, filler + "zorp " + filler + huge + " the\n");
  harness::Terminal t;
  START(t, dir, {"doc.txt"});
  ASSERT_TRUE(first_screen(t, "doc.txt:1:2400001: zorp   word 1 of 2, 1st of 1"))
      << harness::visible(t.seen);
  EXPECT_NE(last_screen(t).find(" 1: ...a cat"), std::string::npos) << last_screen(t);
  EXPECT_NE(last_screen(t).find("a cat zorp a cat"), std::string::npos) << last_screen(t);
  // The run of q's, its pieces with it: one occurrence.
  ASSERT_TRUE(press(t, "i", ": " + std::string(40, 'q') + "...   word 2 of 2"))
      << harness::visible(t.seen.substr(t.seen.size() > 3000 ? t.seen.size() - 3000 : 0));
  std::string screen = last_screen(t);
  EXPECT_LT(screen.size(), 2000u) << screen;
  // A word wider than the screen is shown from its start.
  EXPECT_NE(screen.find(" 1: ..." + std::string(60, 'q')), std::string::npos) << screen;
  ASSERT_TRUE(press(t, "i", "every misspelling reviewed"));
  quit_unsaved(t);
}

// A short terminal shows fewer suggestions, and only those shown can be
// chosen by number.
TEST(ReviewAtTerminal, AShortTerminalShowsFewerSuggestions) {
  harness::TempDir dir;
  harness::write_file(dir / "TELVARN.LIS",
                      harness::word_list({"tea", "tech", "ted", "tee", "ten", "the", "them", "then"}));
  harness::write_file(dir / "doc.txt", "teh\n");
  harness::Terminal t;
  START(t, dir, {"-n", "9", "doc.txt"});
  ASSERT_TRUE(first_screen(t, "teh   word 1 of 1"));
  ASSERT_NE(last_screen(t).find("\n  4  "), std::string::npos) << last_screen(t);
  std::size_t from = t.seen.size();
  harness::resize(t, 14, 80);
  ASSERT_TRUE(drawn_after(t, from, "1-3 replace")) << harness::visible(t.seen);
  EXPECT_EQ(last_screen(t).find("\n  4  "), std::string::npos) << last_screen(t);
  ASSERT_TRUE(press(t, "4", "Only 3 suggestions shown."));
  harness::type(t, "q");
  expect_end(t, 1);
  EXPECT_EQ(harness::read_file(dir / "doc.txt"), "teh\n");
}

// A stop and a continue: the keys mode is set again and the screen drawn
// again.
TEST(ReviewAtTerminal, ContinuedAfterAStop) {
  harness::TempDir dir;
  put_small(dir);
  harness::Terminal t;
  START_REVIEW(t, dir, "word 1 of 4");
  kill(t.pid, SIGSTOP);
  std::size_t from = t.seen.size();
  kill(t.pid, SIGCONT);
  ASSERT_TRUE(drawn_after(t, from, "word 1 of 4"));
  bool canonical = true, echo = true;
  harness::terminal_mode(t, &canonical, &echo);
  EXPECT_FALSE(canonical);
  EXPECT_FALSE(echo);
  ASSERT_TRUE(press(t, "1", "2nd of 2"));
  quit_unsaved(t);
}

// Ctrl-Z at a shell: the terminal's mode is put back before the stop, and
// the keys mode set again when the job is continued.
TEST(ReviewAtTerminal, CtrlZPutsTheTerminalBackUntilContinued) {
  harness::TempDir dir;
  put_small(dir);
  harness::Terminal t;
  try {
    t = harness::start_as_job(MISFIX_EXE, {"doc.txt"}, dir.path, {"PATH=/usr/bin:/bin"});
  } catch (const std::runtime_error&) {
    GTEST_SKIP() << "no pseudo-terminal";
  }
  ASSERT_TRUE(first_screen(t, "word 1 of 4")) << harness::visible(t.seen);
  ASSERT_TRUE(press(t, "1", "2nd of 2"));
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    std::size_t from = t.seen.size();
    harness::type(t, "\x1a");
    ASSERT_TRUE(harness::wait_for_after(t, from, harness::kJobStopped, kHang))
        << harness::visible(t.seen.substr(from));
    bool canonical = false, echo = false;
    harness::terminal_mode(t, &canonical, &echo);
    EXPECT_TRUE(canonical);
    EXPECT_TRUE(echo);
    ASSERT_TRUE(press(t, "fg\n", "teh   word 1 of 4, 2nd of 2"));
    harness::terminal_mode(t, &canonical, &echo);
    EXPECT_FALSE(canonical);
    EXPECT_FALSE(echo);
  }
  ASSERT_TRUE(press(t, "i", "dogg"));
  harness::type(t, "x");
  expect_end(t, 1);
  EXPECT_EQ(harness::read_file(dir / "doc.txt"), "The cat sat on teh mat.\n"
                                                  "A dogg and a dogg.\nZorp zorp here.\nThe catt.\n");
}

// ---- off a terminal ------------------------------------------------------

TEST(ReviewAtTerminal, OffATerminalItListsAndSaysSo) {
  harness::TempDir dir;
  put_small(dir);
  harness::Run r = harness::run(MISFIX_EXE, {"doc.txt"}, dir.path);
  harness::Run l = harness::run(MISFIX_EXE, {"-l", "doc.txt"}, dir.path);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, l.out);
  EXPECT_EQ(r.err, "misfix: not at a terminal: listing the misspellings as -l does\n");
  EXPECT_EQ(l.err, "");
}

TEST(ReviewAtTerminal, NothingToReview) {
  harness::TempDir dir;
  put_small(dir, "the cat sat on a mat\n");
  harness::Terminal t;
  START(t, dir, {"doc.txt"});
  expect_end(t, 0);
  EXPECT_EQ(t.seen, "doc.txt: no misspellings\r\n");
  EXPECT_FALSE(harness::file_exists(dir / "doc.MIS"));
}

// ---- several files and the personal dictionary ----------------------------

// The files reviewed one after another, each screen naming its file and
// each file saved with its own summary; a word added with a goes into the
// personal dictionary (made with its directories) and is right for the
// files after it.
TEST(ReviewAtTerminal, SeveralFilesOneAfterAnother) {
  harness::TempDir dir;
  harness::write_file(dir / "TELVARN.LIS", kDictionary);
  harness::write_file(dir / "a.txt", "Teh cat\r\n");
  harness::write_file(dir / "b.txt", "the dogg, teh\r\n");
  harness::write_file(dir / "c.txt", "the cat\r\n");
  const std::string data = dir / "data";
  const std::string personal = data + "/telvarn/PERSONAL.LIS";
  harness::Terminal t;
  START(t, dir, {"a.txt", "b.txt", "c.txt"},
        {"PATH=/usr/bin:/bin", "XDG_DATA_HOME=" + data});
  ASSERT_TRUE(first_screen(t, "a.txt:1:1: Teh   word 1 of 1, 1st of 1"));
  EXPECT_NE(last_screen(t).find("k keep  a add\n"), std::string::npos) << last_screen(t);
  ASSERT_TRUE(press(t, "a", "a.txt: every misspelling reviewed"));
  // The save of a.txt, then b.txt, where teh is no longer asked.
  ASSERT_TRUE(press(t, "x", "b.txt:1:5: dogg   word 1 of 1, 1st of 1"));
  EXPECT_NE(t.seen.find("a.txt: replaced 0 occurrences, left 0\r\n"
                        "a.MIS: 0 words kept, ready for dictupdate\r\n" +
                        personal + ": 1 word added\r\n"),
            std::string::npos)
      << harness::visible(t.seen);
  ASSERT_TRUE(press(t, "k", "b.txt: every misspelling reviewed"));
  harness::type(t, "x");
  expect_end(t, 0);
  EXPECT_NE(t.seen.find("b.txt: replaced 0 occurrences, left 0\r\n"
                        "b.MIS: 1 word kept (dogg), ready for dictupdate\r\n"
                        "c.txt: no misspellings\r\n"),
            std::string::npos)
      << harness::visible(t.seen);
  EXPECT_EQ(harness::read_file(personal), harness::word_list({"teh"}));
  EXPECT_EQ(harness::files_in(dir.path),
            (Files{{"TELVARN.LIS", kDictionary},
                   {"a.txt", "Teh cat\r\n"},
                   {"b.txt", "the dogg, teh\r\n"},
                   {"c.txt", "the cat\r\n"},
                   {"a.MIS", harness::word_list({})},
                   {"b.MIS", harness::word_list({"dogg"})},
                   {"data/telvarn/PERSONAL.LIS", harness::word_list({"teh"})}}));
}

// An a undone adds nothing; q ends the walk, and the files after it are not
// reviewed; with no personal dictionary (no home) a says so.
TEST(ReviewAtTerminal, AddUndoneAndQuitEndTheWalk) {
  harness::TempDir dir;
  harness::write_file(dir / "TELVARN.LIS", kDictionary);
  harness::write_file(dir / "a.txt", "Teh cat\r\n");
  harness::write_file(dir / "b.txt", "the dogg\r\n");
  Files before = harness::files_in(dir.path);
  harness::Terminal t;
  START(t, dir, {"a.txt", "b.txt"}, {"PATH=/usr/bin:/bin", "XDG_DATA_HOME=" + (dir / "data")});
  ASSERT_TRUE(first_screen(t, "a.txt:1:1: Teh"));
  ASSERT_TRUE(press(t, "a", "a.txt: every misspelling reviewed"));
  ASSERT_TRUE(press(t, "u", "Undone: Teh added to the personal dictionary"));
  harness::type(t, "q");
  expect_end(t, 1);
  EXPECT_NE(t.seen.find("a.txt: nothing written\r\n"), std::string::npos);
  EXPECT_EQ(t.seen.find("b.txt"), std::string::npos) << harness::visible(t.seen);
  EXPECT_EQ(harness::files_in(dir.path), before);

  harness::Terminal homeless;
  START(homeless, dir, {"a.txt"});
  ASSERT_TRUE(first_screen(homeless, "a.txt:1:1: Teh"));
  ASSERT_TRUE(press(homeless, "a", "No personal dictionary in this run"));
  quit_unsaved(homeless);
  EXPECT_EQ(harness::files_in(dir.path), before);
}

// In a UTF-8 locale the review shows an accented word whole, suggests for
// it whole, replaces it in its case, and adds it to the personal dictionary
// folded; a long word is one occurrence with its column as -l gives it.
TEST(ReviewAtTerminal, AccentedAndLongWordsWhole) {
  harness::TempDir dir;
  harness::write_file(dir / "TELVARN.LIS",
                      harness::word_list({"caf\xc3\xa9", "cr\xc3\xa8me", "the",
                                          "uncharacteristically"}));
  const std::string document = "The CAF\xc3\x89S na\xc3\xafve uncharacteristicaly\r\n";
  harness::write_file(dir / "doc.txt", document);
  harness::Terminal t;
  START(t, dir, {"doc.txt"},
        {"PATH=/usr/bin:/bin", "LANG=C.UTF-8", "XDG_DATA_HOME=" + (dir / "data")});
  ASSERT_TRUE(first_screen(t, "doc.txt:1:5: CAF\xc3\x89S   word 1 of 3")) << harness::visible(t.seen);
  EXPECT_NE(last_screen(t).find("1  CAF\xc3\x89"), std::string::npos) << last_screen(t);
  ASSERT_TRUE(press(t, "1", "doc.txt:1:12: na\xc3\xafve   word 2 of 3")) << harness::visible(t.seen);
  ASSERT_TRUE(press(t, "a", "doc.txt:1:19: uncharacteristicaly   word 3 of 3"))
      << harness::visible(t.seen);
  EXPECT_NE(last_screen(t).find("1  uncharacteristically"), std::string::npos) << last_screen(t);
  ASSERT_TRUE(press(t, "1", "every misspelling reviewed"));
  harness::type(t, "x");
  expect_end(t, 0);
  EXPECT_EQ(harness::read_file(dir / "doc.txt"),
            "The CAF\xc3\x89 na\xc3\xafve uncharacteristically\r\n");
  EXPECT_EQ(harness::read_file(dir / "doc.MIS"), "\x1a");
  EXPECT_EQ(harness::read_file(dir / "data/telvarn/PERSONAL.LIS"),
            harness::word_list({"na\xc3\xafve"}));
}

}  // namespace

namespace {

// A word no list line may hold (longer than 255 bytes) is not added by a:
// the other words are, the word is named as not added, and the run ends in
// trouble.
TEST(ReviewAtTerminal, AnAddOfAWordNoLineHoldsIsRefused) {
  harness::TempDir dir;
  harness::write_file(dir / "TELVARN.LIS", kDictionary);
  const std::string long_word(300, 'q');
  harness::write_file(dir / "a.txt", "Teh " + long_word + "\r\n");
  harness::Terminal t;
  START(t, dir, {"a.txt"}, {"PATH=/usr/bin:/bin", "XDG_DATA_HOME=" + (dir / "data")});
  ASSERT_TRUE(first_screen(t, "a.txt:1:1: Teh"));
  ASSERT_TRUE(press(t, "a", "a.txt:1:5: qqq"));
  ASSERT_TRUE(press(t, "a", "a.txt: every misspelling reviewed"));
  harness::type(t, "x");
  expect_end(t, 2);
  EXPECT_NE(t.seen.find("a word of 300 bytes is longer than a list line holds (255); not added"),
            std::string::npos)
      << harness::visible(t.seen);
  EXPECT_EQ(harness::read_file(dir / "data/telvarn/PERSONAL.LIS"), harness::word_list({"teh"}));
}

}  // namespace
