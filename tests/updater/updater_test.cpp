// dictupdate end to end: names, opens, the size limit, the merge and the
// dictionary formats, each run in a fresh directory with every file it
// leaves behind compared.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "tests/support/harness.h"
#include "tests/support/updater.h"

using namespace updater_test;
using harness::TempDir;
using harness::word_list;
using Files = std::map<std::string, std::string>;

namespace {

// Both prompts end with an empty line, and tests compare standard output exactly, so a change in
// spacing or wrapping breaks each test that leaves out the arguments.
const std::string kListPrompt =
    "Enter the fully qualified name of\r\n"
    "the file where the list of words to\r\n"
    "be added to the dictionary file is\r\n"
    "located (eg: d:path\\name.MIS)\r\n\r\n";
const std::string kDictionaryPrompt =
    "Enter the name of the dictionary\r\n"
    "file to be updated.\r\n"
    "(Default is TELVARN.LIS)\r\n\r\n";

// A directory holding the list L.MIS and the dictionary TELVARN.LIS.
struct Update {
  // Each Update has a directory of its own. A run rewrites the dictionary in place, so tests that
  // compare two runs build two Updates and never reuse one.
  TempDir dir;
  // The contents as first written. They are not refreshed after a run, which is what lets
  // unchanged() tell whether the program touched anything.
  std::string dictionary, list;
  Update(const std::string& dict, const std::string& new_words)
      : dictionary(dict), list(new_words) {
    harness::write_file(dir / kDict, dictionary);
    harness::write_file(dir / "L.MIS", list);
  }
  // The default argument names just the list, so the dictionary falls back to TELVARN.LIS and no
  // prompt appears. Passing {} instead makes the program ask for both names on standard input.
  harness::Run run(const std::vector<std::string>& args = {"L.MIS"},
                   const harness::Options& o = {}) {
    return harness::run(kExe, args, dir.path, o);
  }
  Files files() const { return harness::files_in(dir.path); }
  // The comparison takes in the whole directory: a journal left behind adds a key to the map and
  // fails the test even when both known files are right.
  Files unchanged() const { return {{"L.MIS", list}, {kDict, dictionary}}; }
  // Expects the list to come through the run untouched, with a new dictionary beside it and
  // nothing else.
  Files with(const std::string& new_dictionary) const {
    return {{"L.MIS", list}, {kDict, new_dictionary}};
  }
};

// Runs the update and checks the output and every file against the model.
void expect_model_result(const std::string& dictionary, const std::string& list,
                         const std::string& what) {
  Update u(dictionary, list);
  // The expected result is computed from the same two strings in memory, without reading the
  // directory, so what the program does to the files cannot influence it.
  Expected x = model_update(dictionary, list);
  auto r = u.run();
  EXPECT_EQ(r.status, 0) << what;
  EXPECT_EQ(r.out, model_output("L.MIS", kDict, x)) << what;
  EXPECT_EQ(r.err, "");
  Files files = u.files();
  // The count is checked before files[kDict] is used, because operator[] on a map inserts an empty
  // string for an absent key and would hide a lost dictionary.
  EXPECT_EQ(files.size(), 2u) << what;
  // Compared inside EXPECT_TRUE and reported by size, since EXPECT_EQ would print both strings in
  // full and these run to tens of thousands of bytes.
  EXPECT_TRUE(files[kDict] == x.dictionary)
      << what << ": " << files[kDict].size() << " bytes, expected " << x.dictionary.size();
}

// ---- the merge ------------------------------------------------------------

struct MergeCase {
  // Becomes the last part of the test's name through the lambda at the instantiation, so it has to
  // be unique within the table and a valid GoogleTest name: letters and digits, no spaces or
  // punctuation.
  const char* name;
  std::string dictionary;
  // Has to ascend strictly. A list that does not is refused before the merge, and the case would
  // then test the refusal instead.
  std::string list;
  // Holds everything the run writes, the four-byte end mark included. The test lays it over the
  // old dictionary, so a case need not spell out the old bytes that survive behind it.
  std::string fresh;  // the new contents, before the old bytes past them
  // One word for each entry removed, in list order. Words that were merely inserted produce no
  // message and do not belong here.
  std::vector<std::string> deleted;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the same namespace as
// MergeCase. Without it a failing case would be shown as a dump of the struct's bytes.
void PrintTo(const MergeCase& c, std::ostream* os) { *os << c.name; }

// A separate string because a hex escape swallows each hex digit after it: "\x1acow" would not be
// a Ctrl-Z followed by "cow". It must also stay above the tables, as objects in one source file
// are initialised from top to bottom.
const std::string kZ = "\x1a";
// 300 bytes, 45 past the 255 that are kept of a line.
const std::string kLong(300, 'z');

// Two endings recur in `fresh`. When the list runs out first, the rest of the dictionary is copied
// raw, its own Ctrl-Z included, and the end mark follows: kZ + kEndMark. When the dictionary runs
// out first, its end byte is not copied and kEndMark stands alone. So deleting "cat" from cat, dog
// gives "dog\r\n" + kZ + kEndMark, while deleting "ant" and "cat" from ant, bee, cat gives
// "bee\r\n" + kEndMark. Strings holding a NUL are built with an explicit length, since a plain
// literal would be cut there.
const MergeCase kMergeCases[] = {
    // Both lists in order.
    {"EmptyListKeepsEveryEntry", word_list({"cat", "dog"}), "", "cat\r\ndog\r\n" + kZ + kEndMark, {}},
    {"ListOfOnlyCtrlZ", word_list({"cat", "dog"}), kZ, "cat\r\ndog\r\n" + kZ + kEndMark, {}},
    {"EmptyDictionaryTakesTheList", kZ, word_list({"cat", "dog"}), "cat\r\ndog\r\n" + kEndMark, {}},
    {"BothEmpty", kZ, "", kEndMark, {}},
    {"DeletesAListedWord", word_list({"cat", "dog"}), word_list({"cat"}), "dog\r\n" + kZ + kEndMark, {"cat"}},
    {"RestOfListAfterTheDictionary", word_list({"ant", "cat"}), word_list({"bee", "zoo"}),
     "ant\r\nbee\r\ncat\r\nzoo\r\n" + kEndMark, {}},
    {"TwoDeletions", word_list({"ant", "bee", "cat"}), word_list({"ant", "cat"}),
     "bee\r\n" + kEndMark, {"ant", "cat"}},
    {"DuplicateEntryLosesOneCopy", word_list({"cat", "cat", "dog"}), word_list({"cat"}),
     "cat\r\ndog\r\n" + kZ + kEndMark, {"cat"}},
    {"ByteOrder", word_list({"can", "cant"}), word_list({"can't"}),
     "can\r\ncan't\r\ncant\r\n" + kZ + kEndMark, {}},
    {"CtrlZEndsTheList", word_list({"ant"}), "bee\r\n" + kZ + "cow\r\n", "ant\r\nbee\r\n" + kEndMark, {}},
    {"ListLineOf300KeepsIts255", word_list({"ant"}), word_list({kLong}),
     "ant\r\n" + kLong.substr(0, 255) + "\r\n" + kEndMark, {}},
    // Empty lines are passed over on both sides.
    {"EmptyLineInTheListIsPassedOver", word_list({"ant", "cat", "eel"}), "bee\r\n\r\ndog\r\n" + kZ,
     "ant\r\nbee\r\ncat\r\ndog\r\neel\r\n" + kZ + kEndMark, {}},
    {"TrailingEmptyLineWritesNoEntry", word_list({"ant"}), "bee\r\ncow\r\n\r\n" + kZ,
     "ant\r\nbee\r\ncow\r\n" + kEndMark, {}},
    {"EmptyLinesInTheDictionaryArePassedOver", "ant\r\n\r\ncat\r\n\r\r\neel\r\n" + kZ,
     word_list({"bee", "dog"}), "ant\r\nbee\r\ncat\r\ndog\r\neel\r\n" + kZ + kEndMark, {}},
    {"EmptyEntryOfAnEarlierRunIsPassedOver", "ant\r\n\r\n" + kEndMark, word_list({"bee"}),
     "ant\r\nbee\r\n" + kEndMark, {}},
    // Dictionary formats.
    {"TailCopyKeepsLinesAsTheyStand", "ant\nbee\r\r\ncow\n" + kZ, word_list({"aaa"}),
     "aaa\r\nant\r\nbee\r\r\ncow\n" + kZ + kEndMark, {}},
    {"NoEndByteReadToThePhysicalEnd", "ant\r\nbee\r\n", word_list({"cow"}),
     "ant\r\nbee\r\ncow\r\n" + kEndMark, {}},
    {"NoEndByteCopiedToThePhysicalEnd", "ant\r\nbee\r\n", word_list({"aaa"}),
     "aaa\r\nant\r\nbee\r\n" + kEndMark, {}},
    {"LfOnlyDictionary", "ant\nbee\ncow\n", word_list({"bee"}), "ant\r\ncow\r\n" + kEndMark, {"bee"}},
    {"CrOnlyDictionaryIsOneEntry", "ant\rbee\rcow\r" + kZ, word_list({"zoo"}),
     "antbeecow\r\nzoo\r\n" + kEndMark, {}},
    {"NulInsideALineEndsTheData", std::string("ant\r\nb\0ee\r\ncow\r\n", 16) + kZ, word_list({"zoo"}),
     "ant\r\nb\r\nzoo\r\n" + kEndMark, {}},
    {"CtrlZInsideALineEndsTheData", "ant\r\nb" + kZ + "ee\r\ncow\r\n" + kZ, word_list({"zoo"}),
     "ant\r\nb\r\nzoo\r\n" + kEndMark, {}},
    {"TailCopyStopsAfterTheFirstNul", std::string("ant\r\nbee\r\ncow\0old\r\n", 20), word_list({"ant"}),
     std::string("bee\r\ncow\0", 9) + kEndMark, {"ant"}},
    {"StopsAtTheEndMarkOfAnEarlierRun", "ant\r\n" + kEndMark + "old junk\r\n", word_list({"bee"}),
     "ant\r\nbee\r\n" + kEndMark, {}},
    {"LongDictionaryLinesKeepTheir255",
     "a\r\n" + std::string(300, 'b') + "\r\n" + std::string(5000, 'c') + "\r\nd\r\n" + kZ,
     word_list({"e"}),
     "a\r\n" + std::string(255, 'b') + "\r\n" + std::string(255, 'c') + "\r\nd\r\ne\r\n" + kEndMark, {}},
};

class Merge : public ::testing::TestWithParam<MergeCase> {};

TEST_P(Merge, GivesTheNewDictionary) {
  const MergeCase& c = GetParam();
  Update u(c.dictionary, c.list);
  auto r = u.run();
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, update_output("L.MIS", kDict, c.deleted));
  EXPECT_EQ(r.err, "");
  // Example: StopsAtTheEndMarkOfAnEarlierRun starts with 19 bytes and writes 14, so the last 5
  // bytes of the old file, "unk\r\n", are still there afterwards.
  std::string expected = overlay(c.fresh, c.dictionary);
  Files files = u.files();
  EXPECT_EQ(harness::visible(files[kDict]), harness::visible(expected));
  // Compares the map as a whole, so an extra file or a changed list fails here too. A missing
  // dictionary would show up as an empty string, which never equals `expected`, because that holds
  // at least the end mark.
  EXPECT_EQ(files, u.with(expected));
  // The in-memory model that the larger cases are checked against agrees.
  Expected x = model_update(c.dictionary, c.list);
  EXPECT_EQ(x.out_of_order_line, 0u);
  EXPECT_EQ(harness::visible(x.dictionary), harness::visible(expected));
}

INSTANTIATE_TEST_SUITE_P(Cases, Merge, ::testing::ValuesIn(kMergeCases),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

// ---- the order of the list ---------------------------------------------

// A list whose entries, as the merge reads them, do not ascend strictly is
// refused before anything is written: the merge would go out of step and
// leave the dictionary out of order.  The line named is the first entry not
// greater than the one before it, every line read counted.
struct OrderCase {
  const char* name;
  std::string list;
  std::size_t line;  // 0: in order, the update goes on
};

void PrintTo(const OrderCase& c, std::ostream* os) { *os << c.name; }

// The two strings differ in byte 256 alone, one past the cut. After the cut both are 255 times
// 'q', so kLongB following kLongA counts as a duplicate.
const std::string kLongA = std::string(255, 'q') + "a";
const std::string kLongB = std::string(255, 'q') + "b";

const OrderCase kOrderCases[] = {
    {"InOrder", word_list({"ant", "bee", "cow"}), 0},
    {"UpperCaseBeforeLowerCase", word_list({"Bee", "ant"}), 0},
    {"UpperCaseAfterLowerCase", word_list({"ant", "Bee"}), 2},
    {"PrefixFirstThenApostropheThenLetters", word_list({"can", "can't", "cant"}), 0},
    {"LongerWordBeforeItsPrefix", word_list({"cant", "can"}), 2},
    {"Duplicate", word_list({"cat", "cat"}), 2},
    {"DescendingPairAtLinesOneAndTwo", word_list({"dog", "bee"}), 2},
    {"FirstPairOutOfOrderIsNamed", word_list({"ant", "bee", "dog", "cow", "bee", "eel"}), 4},
    {"EmptyLinesAreCounted", "ant\r\n\r\n\r\nbee\r\n\r\nbee\r\n" + kZ, 6},
    {"EmptyLinesBetweenEntriesInOrder", "\r\nant\r\n\r\nbee\r\n\r\n" + kZ, 0},
    {"LinesComparedByTheirFirst255Bytes", kLongA + "\r\n" + kLongB + "\r\n" + kZ, 2},
    {"LongLineBeforeAGreaterShortOne", kLongB + "\r\nzz\r\n" + kZ, 0},
    {"CtrlZEndsTheList", "bee\r\ncow\r\n" + kZ + "ant\r\n", 0},
    {"CrOnlyList", "ant\rbee\rant\r" + kZ, 3},
    {"CrOnlyListInOrder", "ant\rbee\rcow\r" + kZ, 0},
    {"LfOnlyList", "bee\nant\n", 2},
    {"CrCrLfHoldsAnEmptyLine", "bee\r\r\nant\r\n" + kZ, 3},
    {"LastLineWithoutLineEnd", "ant\r\nbee\r\naaa", 3},
};

class ListOrder : public ::testing::TestWithParam<OrderCase> {};

TEST_P(ListOrder, UnsortedListIsRefusedBeforeAnythingIsWritten) {
  const OrderCase& c = GetParam();
  // Shares "ant", "cat" and "dog" with several of the lists, so the lists that are accepted
  // exercise deletions as well as insertions.
  const std::string dictionary = word_list({"ant", "cat", "dog"});
  Expected x = model_update(dictionary, c.list);
  EXPECT_EQ(x.out_of_order_line, c.line);
  Update u(dictionary, c.list);
  // The modification time is taken before the run because comparing contents cannot reveal a
  // rewrite that puts the same bytes back. Nanoseconds are compared too, as a run can finish
  // within the same second.
  struct stat before {};
  ASSERT_EQ(::stat((u.dir / kDict).c_str(), &before), 0);
  auto r = u.run();
  // A refusal also exits with status 0, so only the output and the files tell it from a successful
  // update.
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
  if (c.line == 0) {
    EXPECT_EQ(r.out, update_output("L.MIS", kDict, x.deleted));
    EXPECT_EQ(u.files(), u.with(x.dictionary));
    return;
  }
  EXPECT_EQ(r.out, out_of_order_output("L.MIS", kDict, c.line));
  // The dictionary byte for byte, untouched, and no journal beside it.
  EXPECT_EQ(u.files(), u.unchanged());
  struct stat after {};
  ASSERT_EQ(::stat((u.dir / kDict).c_str(), &after), 0);
  EXPECT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
  EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
}

INSTANTIATE_TEST_SUITE_P(Cases, ListOrder, ::testing::ValuesIn(kOrderCases),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

TEST(OrderCheck, ListFromStandardInputIsCheckedToo) {
  TempDir dir;
  const std::string dictionary = word_list({"ant", "cat"});
  harness::write_file(dir / kDict, dictionary);
  harness::Options o;
  o.input = "\r\n\r\nbee\r\ncat\r\ncat\r\n\x1a";
  auto r = harness::run(kExe, {}, dir.path, o);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, kListPrompt + kDictionaryPrompt + out_of_order_output("", kDict, 3));
  EXPECT_EQ(harness::files_in(dir.path), (Files{{kDict, dictionary}}));
}

// The size limit is tested first, then the NUL byte, then the order.
TEST(OrderCheck, ComesAfterTheSizeLimitAndTheNulTest) {
  // Breaks two rules at once: 5 + 2048 * 8 = 16389 bytes is over 16384, and "zzz" stands before
  // "w00000". Getting the size message shows which test comes first.
  std::string too_large = "zzz\r\n" + numbered_words(2048);
  ASSERT_GT(too_large.size(), 16384u);
  Update large(word_list({"ant"}), too_large);
  auto r = large.run();
  EXPECT_EQ(r.out, "Opening file :  L.MIS\r\nOpening file: TELVARN.LIS\r\n" + kTooLarge);
  EXPECT_EQ(large.files(), large.unchanged());

  Update nul(word_list({"ant"}), std::string("bee\r\nant\r\nc\0w\r\n", 15));
  r = nul.run();
  EXPECT_EQ(r.out, "Opening file :  L.MIS\r\nOpening file: TELVARN.LIS\r\n"
                   "List of new words holds a NUL byte.\r\nProgram terminating.\r\n");
  EXPECT_EQ(nul.files(), nul.unchanged());
}

TEST(Rewrite, NeverShortensTheFile) {
  Update u(word_list({"ant", "bee", "cat"}), word_list({"ant", "bee"}));
  auto r = u.run();
  EXPECT_EQ(r.out, update_output("L.MIS", kDict, {"ant", "bee"}));
  // The new 10 bytes, then the old file's last 6.
  EXPECT_EQ(u.files(), u.with("cat\r\n\x1a" + kEndMark + "cat\r\n\x1a"));
}

// ---- names --------------------------------------------------------------

TEST(Names, SecondArgumentNamesTheDictionaryAndAThirdIsIgnored) {
  Update u(word_list({"ant"}), word_list({"bee"}));
  harness::write_file(u.dir / "MY.LIS", word_list({"cat"}));
  // The third argument names a dictionary that exists, so if it were used, TELVARN.LIS would
  // change and the comparison with unchanged() would notice.
  auto r = u.run({"L.MIS", "MY.LIS", "TELVARN.LIS"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, update_output("L.MIS", "MY.LIS"));
  Files expected = u.unchanged();
  expected["MY.LIS"] = "bee\r\ncat\r\n\x1a" + kEndMark;
  EXPECT_EQ(u.files(), expected);
}

TEST(Names, PromptsForBoth) {
  Update u(word_list({"ant"}), word_list({"bee"}));
  harness::write_file(u.dir / "MY.LIS", word_list({"cat"}));
  harness::Options o;
  o.input = "L.MIS\r\nMY.LIS\r\n";
  auto r = u.run({}, o);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, kListPrompt + kDictionaryPrompt + update_output("L.MIS", "MY.LIS"));
  Files expected = u.unchanged();
  expected["MY.LIS"] = "bee\r\ncat\r\n\x1a" + kEndMark;
  EXPECT_EQ(u.files(), expected);
}

TEST(Names, EmptyDictionaryAnswerMeansTheDefault) {
  Update u(word_list({"ant"}), word_list({"bee"}));
  harness::Options o;
  o.input = "L.MIS\r\n\r\n";
  auto r = u.run({}, o);
  EXPECT_EQ(r.out, kListPrompt + kDictionaryPrompt + update_output("L.MIS", kDict));
  EXPECT_EQ(u.files(), u.with("ant\r\nbee\r\n" + kEndMark));
}

TEST(Names, BlankAnswerIsAName) {
  Update u(word_list({"ant"}), word_list({"bee"}));
  harness::Options o;
  // The answer to the second prompt is a single space, which is neither trimmed nor taken as
  // empty. It shows in the expected output as the second space after "Opening file:" and after "in
  // opening".
  o.input = "L.MIS\r\n \r\n";
  auto r = u.run({}, o);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, kListPrompt + kDictionaryPrompt +
                       "Opening file :  L.MIS\r\nOpening file:  \r\n\r\nFile error in opening  \r\n");
  EXPECT_EQ(u.files(), u.unchanged());
}

TEST(Names, EmptyListAnswerReadsTheListFromStandardInput) {
  TempDir dir;
  harness::write_file(dir / kDict, word_list({"ant", "cat"}));
  harness::Options o;
  // Prompts and list share one stream: two empty answers, then the words up to the Ctrl-Z. Here
  // "cat" is already in the dictionary and is deleted, while "bee" is inserted.
  o.input = "\r\n\r\nbee\r\ncat\r\n\x1a";
  auto r = harness::run(kExe, {}, dir.path, o);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, kListPrompt + kDictionaryPrompt + update_output("", kDict, {"cat"}));
  EXPECT_EQ(harness::files_in(dir.path), (Files{{kDict, "ant\r\nbee\r\n" + kEndMark}}));
}

// ---- opens --------------------------------------------------------------

struct OpenCase {
  const char* name;
  std::vector<std::string> args;
  std::string out;
};

void PrintTo(const OpenCase& c, std::ostream* os) { *os << c.name; }

// The list is opened before the dictionary, so when the list fails the output ends without a line
// for the dictionary.
const OpenCase kOpenCases[] = {
    {"MissingList", {"NO.MIS"}, "Opening file :  NO.MIS\r\n\r\nFile error in opening NO.MIS\r\n"},
    {"ListIsADirectory", {"SUB"}, "Opening file :  SUB\r\n\r\nFile error in opening SUB\r\n"},
    {"MissingDictionary", {"L.MIS", "NO.LIS"},
     "Opening file :  L.MIS\r\nOpening file: NO.LIS\r\n\r\nFile error in opening NO.LIS\r\n"},
    {"DictionaryIsADirectory", {"L.MIS", "SUB"},
     "Opening file :  L.MIS\r\nOpening file: SUB\r\n\r\nFile error in opening SUB\r\n"},
};

class Open : public ::testing::TestWithParam<OpenCase> {};

TEST_P(Open, FailureIsReportedAndNothingChanges) {
  Update u(word_list({"ant"}), word_list({"bee"}));
  ASSERT_EQ(mkdir((u.dir / "SUB").c_str(), 0755), 0);
  // Gives the directory a file of its own, so that SUB has an entry in the map and the comparison
  // covers its contents.
  harness::write_file(u.dir / "SUB/X", "x");
  auto r = u.run(GetParam().args);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, GetParam().out);
  Files expected = u.unchanged();
  expected["SUB/X"] = "x";
  EXPECT_EQ(u.files(), expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, Open, ::testing::ValuesIn(kOpenCases),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

// ---- the size limit -----------------------------------------------------

// A sorted list of exactly `size` bytes (a multiple of 8, or one more).
std::string list_of_size(std::size_t size) {
  // Each numbered word takes 8 bytes: six characters and CR LF. For 16385 that makes 2048 words
  // and one byte over, filled by an unterminated "x", which sorts after every "w" word and keeps
  // the list in order.
  std::string s = numbered_words(int(size / 8));
  if (size % 8 == 1) s += "x";
  return s;
}

enum class ListFrom { kFile, kStandardInput, kNamedPipe };

class SizeLimit : public ::testing::TestWithParam<ListFrom> {};

TEST_P(SizeLimit, AcceptsSixteenKAndRefusesOneByteMore) {
  for (std::size_t size : {std::size_t(16384), std::size_t(16385)}) {
    std::string list = list_of_size(size);
    ASSERT_EQ(list.size(), size);
    // The dictionary is a lone Ctrl-Z, so an accepted list of 16384 bytes becomes the new file,
    // followed by the end mark, with no old bytes behind it. For the other two sources L.MIS is
    // left empty, so a result holding the words must have come through standard input.
    Update u(kZ, GetParam() == ListFrom::kFile ? list : "");
    std::vector<std::string> args = {"L.MIS"};
    harness::Options o;
    std::string head = "Opening file :  L.MIS\r\nOpening file: TELVARN.LIS\r\n";
    if (GetParam() == ListFrom::kStandardInput) {
      args = {};
      // The two empty answers come on top of `size`: the 16384-byte case is accepted, so they do
      // not count towards the limit.
      o.input = "\r\n\r\n" + list;
      head = kListPrompt + kDictionaryPrompt + "Opening file :  \r\nOpening file: TELVARN.LIS\r\n";
    } else if (GetParam() == ListFrom::kNamedPipe) {
      // The list has a name here, so no prompts appear, but it is read through a path that is not
      // an ordinary file in the directory.
      args = {"/dev/stdin"};
      o.input = list;
      head = "Opening file :  /dev/stdin\r\nOpening file: TELVARN.LIS\r\n";
    }
    auto r = u.run(args, o);
    EXPECT_EQ(r.status, 0);
    if (size == 16384) {
      EXPECT_EQ(r.out, head + "UPDATING\r\n\r\n");
      EXPECT_EQ(u.files(), u.with(list + kEndMark));
    } else {
      EXPECT_EQ(r.out, head + kTooLarge);
      EXPECT_EQ(u.files(), u.unchanged());
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Lists, SizeLimit,
                         ::testing::Values(ListFrom::kFile, ListFrom::kStandardInput,
                                           ListFrom::kNamedPipe));

// ---- blocks and chunks ---------------------------------------------------

// A dictionary of exactly `size` bytes: numbered CR LF words, a short last
// line without LF, and a Ctrl-Z.
std::string dictionary_of_size(std::size_t size) {
  std::string s;
  // One byte is set aside for the Ctrl-Z. For 16384 this gives 2047 words (16376 bytes), then 7
  // times 'z', then the Ctrl-Z. For 16385 the words fill 16384 bytes exactly and there is no short
  // last line.
  for (int i = 0; s.size() + 8 <= size - 1; ++i) s += numbered_words(1, "\r\n", i);
  s += std::string(size - 1 - s.size(), 'z');
  return s + kZ;
}

TEST(Blocks, DictionariesAroundOneAndTwoBlocks) {
  for (std::size_t size : {16383, 16384, 16385, 32767, 32768, 32769, 50000}) {
    std::string dictionary = dictionary_of_size(size);
    ASSERT_EQ(dictionary.size(), size);
    // Through the whole dictionary, and ending in its middle (a tail copy).
    std::string inner = word_list({"a", "w00003", "w00100x", "w01500"});
    // The filler line is at most seven 'z' long, so eight of them sort after it and the merge has
    // to pass the dictionary's last entry. In both lists "w00003" and "w01500" delete entries,
    // while "a" and "w00100x" are inserted.
    std::string through = word_list({"a", "w00003", "w00100x", "w01500", "zzzzzzzz"});
    expect_model_result(dictionary, inner, "inner list, size " + std::to_string(size));
    expect_model_result(dictionary, through, "list to the end, size " + std::to_string(size));
  }
}

// The rewrite reads each block of the dictionary once, however much the
// dictionary grows: the growth guard's read-ahead is the next block's read,
// not a second read of one already taken.  Counted, not timed, and without
// pinning the block size: the growing update makes no more reads than the
// plain one, and there is at most one read per 4 KB of dictionary besides the
// list's and the journal's few.
TEST(Blocks, NoBlockIsReadTwiceHoweverMuchTheDictionaryGrows) {
  const std::string list = word_list({"a", "zzzzzzzz"});
  // Same number of words and same places as `list`, but the first is 250 bytes longer, so the
  // output gets well ahead of the input from the start.
  const std::string growing = word_list({"a" + std::string(250, 'a'), "zzzzzzzz"});
  for (std::size_t size : {16383, 16384, 32768, 50000}) {
    Update plain(dictionary_of_size(size), list), grown(dictionary_of_size(size), growing);
    int plain_reads = count_calls("read", plain.dir.path, {"L.MIS"});
    int grown_reads = count_calls("read", grown.dir.path, {"L.MIS"});
    // count_calls gives -1 for a run that fails. Without this check two failed runs would count as
    // equal and the test would pass.
    ASSERT_GT(plain_reads, 0) << size;
    EXPECT_EQ(grown_reads, plain_reads) << size;
    // For 50000 bytes the division rounds up to 13 blocks of 4 KB, so the limit is 17 reads. The 4
    // is the allowance for the list and the journal.
    EXPECT_LE(plain_reads, 4 + int((size + 4095) / 4096)) << size;
  }
}

TEST(Chunks, OutputOfExactlyOneChunkAndOneByteMore) {
  // The 1-byte dictionary gets 4092 or 4093 bytes of entries and the end mark.
  for (std::string first : {"ab", "abc"}) {
    // 511 words make 4088 bytes. With "ab" and CR LF that is 4092, and the end mark brings the
    // output to 4096. "abc" makes it 4097.
    std::string list = first + "\r\n" + numbered_words(511);
    Update u(kZ, list);
    auto r = u.run();
    EXPECT_EQ(r.out, update_output("L.MIS", kDict));
    EXPECT_EQ(u.files(), u.with(list + kEndMark));
    EXPECT_EQ(u.files()[kDict].size(), 4094 + first.size());
  }
  // One more byte of output costs at most one more write: the last chunk is
  // written out once, and never as an empty write after a full one.
  Update exact(kZ, "ab\r\n" + numbered_words(511)), over(kZ, "abc\r\n" + numbered_words(511));
  int exact_writes = count_calls("write", exact.dir.path, {"L.MIS"});
  int over_writes = count_calls("write", over.dir.path, {"L.MIS"});
  ASSERT_GT(exact_writes, 0);
  // Bounded from both sides: the longer output may need one write more, but it may not need fewer.
  EXPECT_GE(over_writes, exact_writes);
  EXPECT_LE(over_writes, exact_writes + 1);
}

TEST(Chunks, LongestEntriesStraddleChunkBoundaries) {
  // The first word follows w00499, so it starts at byte 4000 and, with CR LF, runs to 4256, across
  // 4096. The second starts at 8184 and crosses 8192 after 8 bytes.
  std::string list = word_list({"w00499" + std::string(248, 'q'), "w00990" + std::string(249, 'q'),
                                "w01100" + std::string(249, 'r')});
  expect_model_result(numbered_words(1200) + kZ, list, "254- and 255-byte words");
}

// A bare-LF dictionary gains a byte a line: 40,000 lines outgrow the one block
// of read-ahead many times over, and every entry must come back.
TEST(Growth, BareLfDictionaryComesBackWhole) {
  // 40,000 lines of 7 bytes become 40,000 of 8, so the output ends up 40,000 bytes ahead of the
  // input. "zzz" sorts after them all, which forces each line through the merge rather than the
  // raw tail copy, which would leave the bare LFs.
  std::string dictionary = numbered_words(40000, "\n") + kZ;
  Update u(dictionary, word_list({"zzz"}));
  auto r = u.run();
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, update_output("L.MIS", kDict));
  std::string expected = numbered_words(40000) + "zzz\r\n" + kEndMark;
  Files files = u.files();
  EXPECT_EQ(files.size(), 2u);
  EXPECT_EQ(files[kDict].size(), expected.size());
  // The sizes are compared first for a readable message. The contents, some 320,000 bytes, are
  // only tested for equality so that a failure does not print them.
  EXPECT_TRUE(files[kDict] == expected);
}

}  // namespace
