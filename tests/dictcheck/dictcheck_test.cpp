// dictcheck end to end: the order report on dictionaries of every shape, the
// name it opens, its count, and the ways a run ends early.  Every case runs
// the built program in a fresh directory and checks the exact output, the
// exit status and that the directory is left as it was.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <map>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/faults.h"
#include "tests/support/harness.h"
#include "tests/support/outputs.h"

namespace {

using harness::TempDir;
using Files = std::map<std::string, std::string>;

const std::string kExe = DICTCHECK_EXE;
const char kDefaultName[] = "TELVARN.LIS";

std::string checking_line(const std::string& name) {
  return "CHECKING  " + name + "\r\n";
}

std::string count_line(long long words) {
  return "Dictionary contains " + std::to_string(words) + " words.\r\n";
}

// The whole output of a run that reaches its end.
// dictcheck's read buffer: lines of 8 bytes fill each one
// exactly.
constexpr int kBufferSize = 262144;
constexpr int kLinesPerBuffer = kBufferSize / 8;

std::string report(const std::string& name, const std::vector<std::string>& pairs,
                   long long words) {
  std::string out = checking_line(name);
  for (const auto& p : pairs) out += p + "\r\n";
  return out + count_line(words);
}

// `n` lines w000000, w000001, ... in ascending order, 9 bytes each.
std::string ascending_lines(int n) {
  std::string s;
  char line[16];
  for (int i = 0; i < n; ++i) {
    std::snprintf(line, sizeof line, "w%06d\r\n", i);
    s += line;
  }
  return s;
}

// ---- the order report --------------------------------------------------

struct OrderCase {
  const char* label;
  std::string bytes;               // the dictionary file
  std::vector<std::string> pairs;  // the pair lines, without line ends
  long long words;
};

const std::string k24 = "abcdefghijklmnopqrstuvwx";  // 24 bytes

const OrderCase kOrderCases[] = {
    {"WorkedExample", harness::word_list({"apple", "banana", "banana", "aardvark", "cherry"}),
     {"banana  banana", "banana  aardvark"}, 5},
    {"InOrder", harness::word_list({"a", "aa", "ab", "b"}), {}, 4},
    // The first read has no end-of-file test in front of it.
    {"EmptyFileCountsOne", "", {}, 1},
    {"CtrlZFirstCountsOne", "\x1a" "zebra\r\napple\r\n\x1a", {}, 1},
    {"OneLineWithLineEnd", harness::word_list({"apple"}), {}, 1},
    {"OneLineWithoutLineEnd", "apple", {}, 1},
    {"OneLineThenCtrlZ", "apple\x1a", {}, 1},
    {"LinesToPhysicalEnd", "b\r\na\r\n", {"b  a"}, 2},
    // Empty lines are counted; only the first is never reported.
    {"EmptyFirstLine", harness::word_list({"", "apple"}), {}, 2},
    {"TwoEmptyFirstLines", harness::word_list({"", "", "apple"}), {"  "}, 3},
    {"EmptyLastLine", harness::word_list({"apple", "banana", ""}), {"banana  "}, 3},
    {"EmptyMiddleLine", harness::word_list({"apple", "", "banana"}), {"apple  "}, 3},
    // Line ends: a CR, with one LF after it, or a lone LF.
    {"LfOnlyLineEnds", "zebra\napple\nmonkey\n\x1a", {"zebra  apple"}, 3},
    {"PrintfMadeWordList", "apple\nbanana\ncherry\n", {}, 3},
    {"LfThenCrLfGivesEmptyLine", "apple\n\r\nbanana\n", {"apple  "}, 3},
    {"LfCutLongLine", k24 + "zz\n" + k24 + "a\n", {k24 + "  " + k24}, 2},
    {"CrOnlyLineEnds", "b\ra\r\x1a", {"b  a"}, 2},
    {"CrCrLfGivesEmptyLine", "apple\r\r\nbanana\r\n\x1a", {"apple  "}, 3},
    // Nothing after the first Ctrl-Z is read or counted.
    {"CtrlZInMiddle", "apple\r\nbanana\r\n\x1a" "aardvark\r\naardvark\r\n\x1a", {}, 2},
    {"UpdaterEndMark", "apple\r\nbanana\r\n\x1a\x00\r\nleft\r\nover\r\n" + std::string(1, '\0'), {}, 2},
    // Lines are compared and shown on their first 24 bytes.
    {"EqualIn24BytesReported", harness::word_list({k24 + "a", k24 + "b"}), {k24 + "  " + k24}, 2},
    {"Exactly24Then25Bytes", harness::word_list({k24, k24 + "z"}), {k24 + "  " + k24}, 2},
    {"LongLineShownCut", harness::word_list({"zzzzzzzzzzzzzzzzzzzzzzzzzzzzzz", "apple"}),
     {"zzzzzzzzzzzzzzzzzzzzzzzz  apple"}, 2},
    {"DifferAt24thByte", harness::word_list({"abcdefghijklmnopqrstuvwa", "abcdefghijklmnopqrstuvwb"}), {}, 2},
    // Byte order, not alphabetical order.
    {"UpperBeforeLowerInOrder", harness::word_list({"Zebra", "apple"}), {}, 2},
    {"LowerBeforeUpperReported", harness::word_list({"apple", "Zebra"}), {"apple  Zebra"}, 2},
    {"ApostropheOrder", harness::word_list({"can", "can't", "cant"}), {}, 3},
    {"ApostropheAfterLetterReported", harness::word_list({"cant", "can't"}), {"cant  can't"}, 2},
    {"PrefixFirstInOrder", harness::word_list({"dog", "dog's", "dogs"}), {}, 3},
    {"LongerBeforePrefixReported", harness::word_list({"dogs", "dog"}), {"dogs  dog"}, 2},
    {"HighBytesAreUnsigned", harness::word_list({"zoo", "\xe9t\xe9"}), {}, 2},
    {"HighByteBeforeLowReported", harness::word_list({"\xe9t\xe9", "zoo"}), {"\xe9t\xe9  zoo"}, 2},
    {"NulByteIsText", harness::word_list({std::string("a\0b", 3), "a"}), {std::string("a\0b  a", 6)}, 2},
    // Only neighbours are compared.
    {"ADBC", harness::word_list({"a", "d", "b", "c"}), {"d  b"}, 4},
    {"ACBD", harness::word_list({"a", "c", "b", "d"}), {"c  b"}, 4},
    {"DescendingRun", harness::word_list({"d", "c", "b", "a"}), {"d  c", "c  b", "b  a"}, 4},
    // Lines about 16 bytes long, whose comparison needs bytes past the first
    // 16, or ends in them.
    {"Shared16BytesThenLower", harness::word_list({k24.substr(0, 16) + "zz", k24.substr(0, 16) + "a"}),
     {k24.substr(0, 16) + "zz  " + k24.substr(0, 16) + "a"}, 2},
    {"Shared16BytesInOrder", harness::word_list({k24.substr(0, 16) + "a", k24.substr(0, 16) + "ab"}), {}, 2},
    {"Exactly16ThenItsExtension", harness::word_list({k24.substr(0, 16), k24.substr(0, 17)}), {}, 2},
    {"Exactly16AfterItsExtension", harness::word_list({k24.substr(0, 17), k24.substr(0, 16)}),
     {k24.substr(0, 17) + "  " + k24.substr(0, 16)}, 2},
    {"Exactly15Then16", harness::word_list({k24.substr(0, 15), k24.substr(0, 16)}), {}, 2},
    {"Exactly16Then15", harness::word_list({k24.substr(0, 16), k24.substr(0, 15)}),
     {k24.substr(0, 16) + "  " + k24.substr(0, 15)}, 2},
    {"ShortBeforeLongDifferingEarly", harness::word_list({"abd", k24 + "xyz"}), {"abd  " + k24}, 2},
    // Bytes below the line ends are text: a prefix sorts first all the same.
    {"PrefixThenTab", harness::word_list({"ab", "ab\t"}), {}, 2},
    {"TabThenPrefixReported", harness::word_list({"ab\t", "ab"}), {"ab\t  ab"}, 2},
    {"PrefixThenNul", harness::word_list({"a", std::string("a\0", 2)}), {}, 2},
    // The same text with different line ends: equal, so out of order.
    {"SameTextCrLfThenLf", "abc\r\nabc\nabd\r", {"abc  abc"}, 3},
    {"SameTextLfThenCr", "abc\nabc\rabd\r", {"abc  abc"}, 3},
};

void PrintTo(const OrderCase& c, std::ostream* os) { *os << c.label; }

class Order : public testing::TestWithParam<OrderCase> {};

TEST_P(Order, ReportsOutOfOrderNeighboursAndCount) {
  const OrderCase& c = GetParam();
  TempDir dir;
  harness::write_file(dir / kDefaultName, c.bytes);
  harness::Run r = harness::run(kExe, {}, dir.path);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(harness::visible(r.out), harness::visible(report(kDefaultName, c.pairs, c.words)));
  EXPECT_EQ(harness::files_in(dir.path), (Files{{kDefaultName, c.bytes}}));
}

INSTANTIATE_TEST_SUITE_P(Dictionaries, Order, testing::ValuesIn(kOrderCases),
                         [](const testing::TestParamInfo<OrderCase>& i) { return i.param.label; });

// The same dictionaries with lines after theirs that sort after all of them,
// in front of a final Ctrl-Z, so that their lines are compared where they lie
// in the read buffer, not only one by one near its end.  Those that end
// without a line end, or hold a Ctrl-Z before their last byte, end
// differently with lines after them and are left out.
class OrderWithLinesAfter : public testing::TestWithParam<OrderCase> {};

TEST_P(OrderWithLinesAfter, ReportsTheSamePairs) {
  const OrderCase& c = GetParam();
  std::string lines = c.bytes;
  if (!lines.empty() && lines.back() == '\x1a') lines.pop_back();
  if (lines.empty() || lines.find('\x1a') != std::string::npos ||
      (lines.back() != '\n' && lines.back() != '\r'))
    GTEST_SKIP() << "no line end at its end";
  std::vector<std::string> after;
  for (char letter = 'A'; letter <= 'Z'; ++letter) after.push_back("\xff\xff\xff" + std::string(1, letter));
  std::string bytes = lines + harness::word_list(after);
  TempDir dir;
  harness::write_file(dir / kDefaultName, bytes);
  harness::Run r = harness::run(kExe, {}, dir.path);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(harness::visible(r.out),
            harness::visible(report(kDefaultName, c.pairs, c.words + long(after.size()))));
  EXPECT_EQ(harness::files_in(dir.path), (Files{{kDefaultName, bytes}}));
}

INSTANTIATE_TEST_SUITE_P(Dictionaries, OrderWithLinesAfter, testing::ValuesIn(kOrderCases),
                         [](const testing::TestParamInfo<OrderCase>& i) { return i.param.label; });

// The count is printed in full past the 16-bit range.
class LargeCount : public testing::TestWithParam<int> {};

TEST_P(LargeCount, PrintsTrueCount) {
  TempDir dir;
  std::string bytes = ascending_lines(GetParam()) + "\x1a";
  harness::write_file(dir / kDefaultName, bytes);
  harness::Run r = harness::run(kExe, {}, dir.path);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, report(kDefaultName, {}, GetParam()));
  EXPECT_EQ(harness::files_in(dir.path), (Files{{kDefaultName, bytes}}));
}

INSTANTIATE_TEST_SUITE_P(Counts, LargeCount, testing::Values(32768, 40000, 70000));

TEST(Order, PairsAcrossBufferBoundaries) {
  // Out-of-order pairs that straddle every refill of the read buffer are all
  // found.
  TempDir dir;
  std::string bytes;
  std::vector<std::string> pairs;
  for (int i = 0; i < 100000; ++i) {
    std::string word = "w" + std::to_string(100000 + i);
    bytes += word + "\r\n";
    if (i % 7 == 6) {
      bytes += "a\r\n";
      pairs.push_back(word + "  a");
    }
  }
  bytes += "\x1a";
  harness::write_file(dir / kDefaultName, bytes);
  harness::Run r = harness::run(kExe, {}, dir.path);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, report(kDefaultName, pairs, 100000 + long(pairs.size())));
}

// Made lines of every short length and a few long ones, from bytes that
// share prefixes and sort by their unsigned value, with each kind of line
// end: the report is every neighbouring pair whose first 24 bytes are not in
// ascending order, as the plain comparison of strings gives it.
TEST(Order, MadeLinesAgainstThePlainComparison) {
  const std::string alphabet = "aab'AZ\x7f\x80\xff ";
  const char* const ends[] = {"\r\n", "\n", "\r"};
  std::uint32_t seed = 12345;
  auto next = [&seed](std::uint32_t n) {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 16) % n;
  };
  std::string bytes;
  std::vector<std::string> lines;
  std::string previous_end;
  for (int i = 0; i < 20000; ++i) {
    std::size_t length = next(8) == 0 ? 16 + next(20) : next(16);
    std::string line = i > 0 && next(3) == 0 ? lines.back().substr(0, next(std::uint32_t(length + 1))) : "";
    while (line.size() < length) line += alphabet[next(std::uint32_t(alphabet.size()))];
    std::string end = ends[next(3)];
    // An empty line after a lone CR would make that CR and its LF one line end.
    if (previous_end == "\r" && line.empty()) end = "\r";
    bytes += line + end;
    lines.push_back(line);
    previous_end = end;
  }
  bytes += "\x1a";
  std::vector<std::string> pairs;
  for (std::size_t i = 1; i < lines.size(); ++i) {
    std::string a = lines[i - 1].substr(0, 24), b = lines[i].substr(0, 24);
    if (!(a < b)) pairs.push_back(a + "  " + b);
  }
  TempDir dir;
  harness::write_file(dir / kDefaultName, bytes);
  harness::Run r = harness::run(kExe, {}, dir.path);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, report(kDefaultName, pairs, long(lines.size())));
}

// The buffer's end at every byte of an out-of-order pair, with each kind of
// line end: a line longer than the compared 24 bytes, then a shorter one;
// two lines longer than 16 bytes that share their first 16; a line of 15
// bytes, then its prefix; two equal lines longer than 24 bytes.  The lines
// before the pair stay in order, so the pair is the only report.
struct BufferEndPair {
  std::string first, second;
};

const BufferEndPair kBufferEndPairs[] = {
    {"y" + std::string(30, 'x'), "c"},
    {"q" + std::string(15, 'r') + "zz", "q" + std::string(15, 'r') + "a"},
    {"cdefghijklmnopq", "cdefghijklmnop"},
    {"d" + std::string(30, 'e'), "d" + std::string(30, 'e')},
};

TEST(Order, PairWithTheBufferEndAtEveryByte) {
  for (const BufferEndPair& pair : kBufferEndPairs) {
    for (std::string end : {"\r\n", "\n", "\r"}) {
      std::size_t pair_size = pair.first.size() + end.size() + pair.second.size() + end.size();
      for (std::size_t shift = 0; shift <= pair_size; ++shift) {
        if (harness::valgrind_mode() && shift % 8 != 0 && shift != pair_size) continue;
        // The pair starts `shift` bytes before the buffer's end.
        std::size_t filler = std::size_t(kBufferSize) - shift;
        std::size_t line = 6 + end.size();
        std::size_t lines = (filler - 40) / line;
        std::string bytes(filler - lines * line - end.size(), 'a');
        bytes += end;
        char word[24];
        for (std::size_t i = 0; i < lines; ++i) {
          std::snprintf(word, sizeof word, "b%05zu", i);
          bytes += word + end;
        }
        ASSERT_EQ(bytes.size(), filler);
        bytes += pair.first + end + pair.second + end + "z" + end + "\x1a";
        TempDir dir;
        harness::write_file(dir / kDefaultName, bytes);
        harness::Run r = harness::run(kExe, {}, dir.path);
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.out, report(kDefaultName, {pair.first.substr(0, 24) + "  " + pair.second.substr(0, 24)},
                                long(lines) + 4))
            << pair.first << ", shift " << shift << ", line end " << end.size() << " bytes";
      }
    }
  }
}

// ---- the name ----------------------------------------------------------

TEST(Name, OnlyTheFirstArgumentIsUsed) {
  TempDir dir;
  Files files{{"WORDS.LIS", harness::word_list({"b", "a"})},
              {kDefaultName, harness::word_list({"z", "y"})},
              {"OTHER.LIS", harness::word_list({"d", "c"})}};
  for (const auto& [name, bytes] : files) harness::write_file(dir / name, bytes);
  harness::Run r = harness::run(kExe, {"WORDS.LIS", "OTHER.LIS", "TELVARN.LIS"}, dir.path);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, report("WORDS.LIS", {"b  a"}, 2));
  EXPECT_EQ(harness::files_in(dir.path), files);
}

TEST(Name, LongPathIsOpenedAndShownWhole) {
  TempDir dir;
  const std::string sub = "a-directory-whose-name-alone-is-longer-than-forty-bytes";
  std::filesystem::create_directory(dir / sub);
  const std::string path = dir / (sub + "/an-unusually-long-dictionary-name.LIS");
  ASSERT_GT(path.size(), 79u);
  std::string bytes = harness::word_list({"pear", "apple"});
  harness::write_file(path, bytes);
  harness::Run r = harness::run(kExe, {path}, dir.path);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, report(path, {"pear  apple"}, 2));
  EXPECT_EQ(harness::files_in(dir.path), (Files{{sub + "/an-unusually-long-dictionary-name.LIS", bytes}}));
}

TEST(Name, DosStyleNameIsShownAsTyped) {
  TempDir dir;
  std::filesystem::create_directory(dir / "sub");
  std::string bytes = harness::word_list({"b", "a"});
  harness::write_file(dir / "sub/words.lis", bytes);
  harness::Run r = harness::run(kExe, {"C:SUB\\WORDS.LIS"}, dir.path);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, report("C:SUB\\WORDS.LIS", {"b  a"}, 2));
  EXPECT_EQ(harness::files_in(dir.path), (Files{{"sub/words.lis", bytes}}));
}

TEST(Name, DefaultIsNotLookedForAlongPath) {
  TempDir dir, elsewhere;
  harness::write_file(elsewhere / kDefaultName, harness::word_list({"a"}));
  harness::Options o;
  o.env = {"PATH=" + elsewhere.path};
  harness::Run r = harness::run(kExe, {}, dir.path, o);
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(harness::visible(harness::before_error_report(r.out, 2)), "");
  EXPECT_TRUE(harness::files_in(dir.path).empty());
}

// ---- runs that end early -----------------------------------------------

struct OpenFailure {
  const char* label;
  std::vector<std::string> args;
  const char* directory;  // made in the run's directory first, when not empty
  int error;
};

const OpenFailure kOpenFailures[] = {
    {"MissingDefault", {}, "", 2},
    {"MissingNamed", {"WORDS.LIS"}, "", 2},
    {"MissingDirectory", {"NODIR\\WORDS.LIS"}, "", 3},
    {"NameIsDirectory", {"SUBDIR"}, "SUBDIR", 5},
    {"DefaultIsDirectory", {}, kDefaultName, 5},
};

void PrintTo(const OpenFailure& c, std::ostream* os) { *os << c.label; }

class OpenFails : public testing::TestWithParam<OpenFailure> {};

TEST_P(OpenFails, OnlyTheErrorReport) {
  const OpenFailure& c = GetParam();
  TempDir dir;
  if (*c.directory != '\0') std::filesystem::create_directory(dir / c.directory);
  harness::Run r = harness::run(kExe, c.args, dir.path);
  EXPECT_EQ(r.status, c.error);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(harness::visible(harness::before_error_report(r.out, c.error)), "");
  EXPECT_TRUE(harness::files_in(dir.path).empty());
}

INSTANTIATE_TEST_SUITE_P(Opens, OpenFails, testing::ValuesIn(kOpenFailures),
                         [](const testing::TestParamInfo<OpenFailure>& i) { return i.param.label; });

// Lines of 8 bytes, every second one out of order.
std::string alternating_dictionary(int lines) {
  std::string s;
  for (int i = 0; i < lines; ++i) s += i % 2 == 0 ? "bbbbbb\r\n" : "aaaaaa\r\n";
  return s + "\x1a";
}

struct ReadFailure {
  int nth;    // the failing read of the dictionary
  int pairs;  // pair lines written before it
};

void PrintTo(const ReadFailure& c, std::ostream* os) { *os << "read " << c.nth; }

class ReadFails : public testing::TestWithParam<ReadFailure> {};

TEST_P(ReadFails, KeepsPairsWrittenAndPrintsNoCount) {
  TempDir dir;
  std::string bytes = alternating_dictionary(5 * kLinesPerBuffer / 2);
  harness::write_file(dir / kDefaultName, bytes);
  harness::Run r = harness::run(
      kExe, {}, dir.path,
      harness::with_faults({"FAULT_CALL=read", "FAULT_NTH=" + std::to_string(GetParam().nth), "FAULT_ERRNO=EIO"}));
  EXPECT_EQ(r.status, 5);
  EXPECT_EQ(r.err, "");
  std::vector<std::string> pairs(std::size_t(GetParam().pairs), "bbbbbb  aaaaaa");
  std::string expected = checking_line(kDefaultName);
  for (const auto& p : pairs) expected += p + "\r\n";
  EXPECT_EQ(harness::visible(harness::before_error_report(r.out, 5)), harness::visible(expected));
  EXPECT_EQ(harness::files_in(dir.path), (Files{{kDefaultName, bytes}}));
}

INSTANTIATE_TEST_SUITE_P(Reads, ReadFails,
                         testing::Values(ReadFailure{1, 0}, ReadFailure{2, kLinesPerBuffer / 2},
                                         ReadFailure{3, kLinesPerBuffer}),
                         [](const testing::TestParamInfo<ReadFailure>& i) {
                           return "Read" + std::to_string(i.param.nth);
                         });

TEST(EarlyEnd, FailedCloseEndsBeforeTheCount) {
  TempDir dir;
  std::string bytes = harness::word_list({"b", "a"});
  harness::write_file(dir / kDefaultName, bytes);
  harness::Run r = harness::run(kExe, {}, dir.path,
                                harness::with_faults({"FAULT_CALL=close", "FAULT_NTH=1", "FAULT_ERRNO=EIO"}));
  EXPECT_EQ(r.status, 5);
  EXPECT_EQ(harness::visible(harness::before_error_report(r.out, 5)),
            harness::visible(checking_line(kDefaultName) + "b  a\r\n"));
  EXPECT_EQ(harness::files_in(dir.path), (Files{{kDefaultName, bytes}}));
}

TEST(EarlyEnd, StandardOutputToFullDevice) {
  TempDir dir;
  std::string bytes = harness::word_list({"b", "a"});
  harness::write_file(dir / kDefaultName, bytes);
  harness::Run r = harness::run("/bin/sh", {"-c", "exec \"$0\" >/dev/full", kExe}, dir.path);
  EXPECT_EQ(r.status, 101);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(harness::files_in(dir.path), (Files{{kDefaultName, bytes}}));
}

TEST(EarlyEnd, StandardOutputFailingAtTheEndIsReported) {
  // Piped output is held until the end of the run; a failure to write it
  // out there is reported, not dropped with status 0.
  TempDir dir;
  std::string bytes = harness::word_list({"b", "a"});
  harness::write_file(dir / kDefaultName, bytes);
  harness::Run r = harness::run(
      kExe, {}, dir.path,
      harness::with_faults({"FAULT_CALL=write", "FAULT_STD=1", "FAULT_NTH=1", "FAULT_ERRNO=ENOSPC"}));
  EXPECT_EQ(r.status, 101);
  EXPECT_EQ(harness::visible(harness::before_error_report(r.out, 101)), "");
  EXPECT_EQ(harness::files_in(dir.path), (Files{{kDefaultName, bytes}}));
}

// ---- reading -----------------------------------------------------------

// The file is read once, front to back, in blocks of some kilobytes: at most
// one read per 4 KB and the one that finds the physical end (the block size
// itself is free to change).
TEST(Reading, EachByteIsReadOnceInLargeBlocks) {
  TempDir dir, counts;
  std::string bytes = ascending_lines(2500);  // 22500 bytes, no Ctrl-Z
  harness::write_file(dir / kDefaultName, bytes);
  harness::Run r = harness::run(
      kExe, {}, dir.path,
      harness::with_faults({"FAULT_CALL=read", "FAULT_COUNT_FILE=" + (counts / "reads")}));
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, report(kDefaultName, {}, 2500));
  int reads = std::stoi(harness::read_file(counts / "reads"));
  EXPECT_GE(reads, 2);
  EXPECT_LE(reads, (22500 + 4095) / 4096 + 1);
}

}  // namespace
