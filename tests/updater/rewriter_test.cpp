// The in-place rewriter on its own: the word reader's rules, block and chunk
// boundaries, the tail copy, and the bytes it must never lose or take.
#include "updater/rewriter.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "tests/support/harness.h"

using namespace telvarn;
using harness::TempDir;

namespace {

// A dictionary file opened for update, with start reading done.
struct Dictionary {
  TempDir dir;
  std::string path = dir / "D.LIS";
  std::unique_ptr<Rewriter> r = std::make_unique<Rewriter>();

  explicit Dictionary(const std::string& bytes) {
    harness::write_file(path, bytes);
    open_update(*r, path);
    EXPECT_EQ(open_result(), 0);
    start_reading(*r);
    EXPECT_FALSE(error_pending());
  }
  ~Dictionary() {
    close_update(*r);
    clear_error();
  }
  std::vector<std::string> words() {
    std::vector<std::string> out;
    Entry w;
    while (read_word(*r, w)) out.emplace_back(w.view());
    EXPECT_FALSE(error_pending());
    return out;
  }
  void write(const std::string& entry) { write_entry(*r, entry); }
  // The final flush and the file as it then stands.
  std::string finish() {
    final_flush(*r);
    close_update(*r);
    EXPECT_FALSE(error_pending());
    return harness::read_file(path);
  }
};

struct WordCase {
  const char* name;
  std::string bytes;
  std::vector<std::string> words;
};

void PrintTo(const WordCase& c, std::ostream* os) { *os << c.name; }

const std::string k300(300, 'b');
const std::string k5000(5000, 'c');

const WordCase kWordCases[] = {
    {"CrLf", harness::word_list({"ant", "bee"}), {"ant", "bee"}},
    {"BareLf", "ant\nbee\n", {"ant", "bee"}},
    {"CrInsideLineDropped", "a\rnt\r\n\x1a", {"ant"}},
    {"CrOnlyLinesAreOneEntry", "ant\rbee\r\x1a", {"antbee"}},
    {"EmptyAndCrOnlyLinesAreEmptyEntries", "\r\nant\n\r\r\n\x1a", {"", "ant", ""}},
    {"LastLineBeforeCtrlZ", "ant\r\nbee\x1a", {"ant", "bee"}},
    {"NoEndByteAtAll", "ant\r\nbee", {"ant", "bee"}},
    {"NulEndsTheData", std::string("ant\r\nb\0ee\r\ncow\r\n", 16), {"ant", "b"}},
    {"CtrlZInsideALine", "ant\r\nb\x1a" "ee\r\ncow\r\n", {"ant", "b"}},
    {"StopsAtTheEndMark", "ant\r\n" + std::string("\x1a\0\r\n", 4) + "old\r\n", {"ant"}},
    {"LongLinesKeep255", "a\r\n" + k300 + "\r\n" + k5000 + "\r\nd\r\n",
     {"a", std::string(255, 'b'), std::string(255, 'c'), "d"}},
    {"Exactly255", std::string(255, 'x') + "\r\n", {std::string(255, 'x')}},
    {"EmptyFile", "", {}},
    {"OnlyCtrlZ", "\x1a", {}},
};

class WordReader : public ::testing::TestWithParam<WordCase> {};

TEST_P(WordReader, GivesTheEntries) {
  Dictionary d(GetParam().bytes);
  EXPECT_EQ(d.words(), GetParam().words) << harness::visible(GetParam().bytes);
  Entry w;
  EXPECT_FALSE(read_word(*d.r, w)) << "the data end stays reached";
}

INSTANTIATE_TEST_SUITE_P(Lines, WordReader, ::testing::ValuesIn(kWordCases),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

// Lines of every length from 1 to 300 bytes, so that entries straddle block
// boundaries at every offset; the sizes around one and two blocks.
TEST(WordReaderBlocks, EntriesAcrossBlockBoundaries) {
  for (std::size_t size : {std::size_t(16383), kBlockSize, kBlockSize + 1,
                           2 * kBlockSize, 3 * kBlockSize + 77}) {
    std::string bytes;
    std::vector<std::string> expected;
    for (std::size_t len = 1; bytes.size() < size; len = len % 300 + 1) {
      std::string line(len, char('a' + len % 26));
      std::string text = line + "\r\n";
      if (bytes.size() + text.size() > size) {
        text = std::string(size - bytes.size(), 'z');  // a last line without LF
        line = text.substr(0, 255);
      }
      bytes += text;
      expected.push_back(line.substr(0, 255));
    }
    ASSERT_EQ(bytes.size(), size);
    Dictionary d(bytes);
    EXPECT_EQ(d.words(), expected) << size;
  }
}

// The output runs past the file's old end before the last block is read: the
// refill finds the rewrite's own bytes there and must not take them.
TEST(RewriterInPlace, NeverTakesBytesPastTheOldLength) {
  std::string bytes(2 * kBlockSize, 'a');
  for (std::size_t i = 15; i < bytes.size(); i += 16) bytes[i] = '\n';
  Dictionary d(bytes);
  for (int i = 0; i < 3000; ++i) d.write("zzzzzzzzzzzzzz");  // 48,000 bytes
  std::vector<std::string> words = d.words();
  EXPECT_EQ(words.size(), 2 * kBlockSize / 16);
  EXPECT_EQ(words.back(), std::string(15, 'a'));
}

// Far more growth than the one block of read-ahead covers: the guard reads on
// before each chunk write, and every entry still comes back.
TEST(RewriterInPlace, GrowthGuardKeepsUnreadBytes) {
  std::string bytes;
  std::vector<std::string> original;
  for (int i = 0; bytes.size() < 100000; ++i) {
    original.push_back("word" + std::to_string(100000 + i));
    bytes += original.back() + "\n";
  }
  Dictionary d(bytes + "\x1a");
  std::string out;
  for (int i = 0; i < 7000; ++i) {  // 70,000 bytes before the first read
    d.write("inserted");
    out += "inserted\r\n";
  }
  std::vector<std::string> words = d.words();
  EXPECT_EQ(words, original);
  EXPECT_LE(d.r->beyond.capacity(), 70000 + 2 * kBlockSize) << "memory follows the excess";
  for (const auto& w : words) {
    d.write(w);
    out += w + "\r\n";
  }
  EXPECT_EQ(d.finish(), out);
}

// ---- lines passed on as they stand --------------------------------------------

// What a pass below `bound` from the start of `bytes` passes on, and the
// entry read_word gives after it.
struct Passed {
  std::string bytes;
  std::string next;
};

// Lines within 8 bytes of the data's end are left to read_word: filler
// lines after the bytes, above every bound, keep every line of a case clear
// of it.  One filler line leaves the case to the pass's look at one line
// after another, eight of them to its look at 64 bytes at a time.
const std::string kFillerWord(10, '\xff');

Passed pass_below(const std::string& bytes, const std::string& bound, int filler_lines = 8) {
  std::string filler;
  for (int i = 0; i < filler_lines; ++i) filler += kFillerWord + "\r\n";
  Dictionary d(bytes + filler);
  Entry b;
  b.assign(bound);
  pass_lines_before(*d.r, b);
  Passed p;
  p.bytes.assign(reinterpret_cast<const char*>(d.r->out), d.r->held);
  Entry w;
  if (read_word(*d.r, w)) p.next.assign(w.view());
  return p;
}

struct PassCase {
  const char* name;
  std::string bytes;
  std::string bound;
  std::string passed;
  std::string next;
};

void PrintTo(const PassCase& c, std::ostream* os) { *os << c.name; }

const std::string k255(255, 'a');

const PassCase kPassCases[] = {
    {"LinesBelowTheBound", "ant\r\nbee\r\ncow\r\n", "bz", "ant\r\nbee\r\n", "cow"},
    {"StopsAtTheWordItself", "ant\r\nbee\r\ncow\r\n", "bee", "ant\r\n", "bee"},
    {"AProperPrefixIsBelow", "be\r\nbee\r\n", "bee", "be\r\n", "bee"},
    {"ALongerWordIsAbove", "bee\r\n", "be", "", "bee"},
    {"ShortBoundAgainstLongLines", "a\r\nabcdefghijklmnopqrst\r\n", "b",
     "a\r\nabcdefghijklmnopqrst\r\n", kFillerWord},
    {"SameFirstEightBytesLeftToTheMerge", "abcdefghij\r\n", "abcdefghik", "", "abcdefghij"},
    {"DifferInTheEighthByte", "abcdefgh\r\n", "abcdefgi", "abcdefgh\r\n", kFillerWord},
    {"HighBytesAreAboveLetters", "\xe9t\xe9\r\n", "z", "", "\xe9t\xe9"},
    {"HighBytesBelowAHigherBound", "z\r\n\xe9t\r\n", "\xff", "z\r\n\xe9t\r\n", kFillerWord},
    {"BoundWithAByteBelowTheCr", "ab\r\n", "ab\x05", "", "ab"},
    {"EmptyLineStops", "ant\r\n\r\nbee\r\n", "bz", "ant\r\n", ""},
    {"BareLfStops", "ant\r\nbee\ncow\r\n", "cz", "ant\r\n", "bee"},
    {"BareLfsTogetherStop", "ant\r\nbee\n\ncow\r\n", "cz", "ant\r\n", "bee"},
    {"ControlByteBeforeAnLfStops", "ant\r\nbee\x05\ncow\r\n", "cz", "ant\r\n", "bee\x05"},
    {"CrInsideALineStops", "ant\r\nb\ree\r\n", "cz", "ant\r\n", "bee"},
    {"LoneCrStops", "ant\r\nbee\rcow\r\n", "cz", "ant\r\n", "beecow"},
    {"ControlByteStops", "ant\r\nb\x05" "e\r\n", "cz", "ant\r\n", "b\x05" "e"},
    {"CtrlZStops", "ant\r\nbee\x1a", "cz", "ant\r\n", "bee"},
    {"NulStops", std::string("ant\r\nb\0e\r\n", 10), "cz", "ant\r\n", "b"},
    {"LineOf255Passes", k255 + "\r\nb\r\n", "c", k255 + "\r\nb\r\n", kFillerWord},
    {"LineOf256Stops", k255 + "a\r\nb\r\n", "c", "", k255},
};

class PassLines : public ::testing::TestWithParam<PassCase> {};

TEST_P(PassLines, PassesOnlyLinesBelowTheBoundInTheirOwnForm) {
  const PassCase& c = GetParam();
  for (int filler_lines : {1, 8}) {
    Passed p = pass_below(c.bytes, c.bound, filler_lines);
    EXPECT_EQ(harness::visible(p.bytes), harness::visible(c.passed)) << filler_lines;
    EXPECT_EQ(harness::visible(p.next), harness::visible(c.next)) << filler_lines;
  }
}

INSTANTIATE_TEST_SUITE_P(Lines, PassLines, ::testing::ValuesIn(kPassCases),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

// Words in order, of 6 to 75 bytes: the line ends fall at every place of the
// 64-byte pieces the pass looks at.  A bound at any word passes exactly the
// lines before it.
TEST(PassLinesInOrder, EveryLineBeforeTheBoundAtEveryOffset) {
  std::vector<std::string> words;
  std::string bytes;
  for (int i = 0; i < 700; ++i) {
    char stem[8];
    std::snprintf(stem, sizeof stem, "%c%c%c%03d", 'a' + i / 260, 'a' + i / 10 % 26, 'a' + i % 10,
                  i);
    words.push_back(stem + std::string(std::size_t(i % 70), 'x'));
    bytes += words.back() + "\r\n";
  }
  std::size_t before = 0;
  for (std::size_t k = 0; k < words.size(); before += words[k].size() + 2, ++k) {
    Passed p = pass_below(bytes, words[k]);
    ASSERT_EQ(p.bytes, bytes.substr(0, before)) << k;
    ASSERT_EQ(p.next, words[k]) << k;
  }
}

// Over several blocks, a pass at every step of the merge gives the same
// bytes as reading every word: only the lines at a block's end are read one
// by one.
TEST(PassLinesInOrder, AcrossBlocksOnlyTheLinesAtTheirEndsAreRead) {
  std::string bytes;
  for (int i = 0; bytes.size() < 3 * kBlockSize + 1000; ++i)
    bytes += "w" + std::to_string(1000000 + i) + std::string(std::size_t(i % 23), 'q') + "\r\n";
  bytes += "\x1a";
  Dictionary d(bytes);
  Entry bound;
  bound.assign("~");
  int read_one_by_one = 0;
  for (Entry w;; ++read_one_by_one) {
    pass_lines_before(*d.r, bound);
    if (!read_word(*d.r, w)) break;
    d.write(std::string(w.view()));
  }
  d.write(std::string(kEndMarkEntry));
  EXPECT_EQ(d.finish(), bytes + std::string("\0\r\n", 3));
  EXPECT_LE(read_one_by_one, 2 * int(bytes.size() / kBlockSize + 1));
}

TEST(RewriterChunks, ExactChunkGoesOutWithTheEntry) {
  // One chunk's bytes in entries of 16: one chunk, nothing left for the
  // final flush.
  static_assert(kChunkSize % 16 == 0);
  Dictionary d("\x1a");
  for (std::size_t i = 0; i < kChunkSize / 16; ++i) d.write("abcdefghijklmn");
  EXPECT_EQ(d.r->write_position, std::int64_t(kChunkSize));
  EXPECT_EQ(d.r->held, 0u);
  d.write("");
  d.write("");
  EXPECT_EQ(d.r->held, 4u);
  EXPECT_EQ(d.finish().size(), kChunkSize + 4);
}

TEST(RewriterChunks, LongestEntriesStraddleChunksWithoutOverrun) {
  // A 255-byte entry from every slot near the chunk's end.
  for (std::size_t start = kChunkSize - 260; start < kChunkSize; ++start) {
    Dictionary d("");
    std::string out;
    while (start - out.size() > kMaxEntrySize) {
      d.write(std::string(200, 'p'));
      out += std::string(200, 'p') + "\r\n";
    }
    std::string filler(start - out.size() - 2, 'p');
    d.write(filler);
    out += filler + "\r\n";
    std::string longest(255, 'q');
    d.write(longest);
    d.write(std::string(254, 'r'));
    out += longest + "\r\n" + std::string(254, 'r') + "\r\n";
    ASSERT_EQ(d.finish(), out) << start;
  }
}

// Words held in an entry, as the merge writes them: the short ones go in a
// fixed copy of 16 bytes.  Every length up to 20, over two chunk boundaries,
// after an entry whose room held other bytes.
TEST(RewriterChunks, EntriesOfEveryShortLengthAcrossChunks) {
  Dictionary d("");
  std::string out;
  Entry e;
  e.assign(std::string(255, '#'));
  for (std::size_t i = 0; out.size() < 2 * kChunkSize + 300; ++i) {
    std::string word(i % 21, char('a' + i % 26));
    std::memcpy(e.text, word.data(), word.size());
    e.length = static_cast<unsigned char>(word.size());
    write_entry(*d.r, e);
    out += word + "\r\n";
  }
  EXPECT_EQ(d.finish(), out);
}

TEST(RewriterTail, CopiesUpToAndIncludingTheFirstEndByte) {
  const std::string tails[] = {std::string("bee\n\r\ncow\0dog\r\n\x1a", 16),
                               "bee\nc\x1a" "ow\0", "bee\r\ncow"};
  const std::string copied[] = {std::string("bee\n\r\ncow\0", 10), "bee\nc\x1a",
                                "bee\r\ncow"};
  for (int i = 0; i < 3; ++i) {
    Dictionary d("ant\r\n" + tails[i]);
    Entry w;
    ASSERT_TRUE(read_word(*d.r, w));
    d.write("ant");
    copy_tail(*d.r);
    EXPECT_FALSE(read_word(*d.r, w));
    std::string file = d.finish();
    EXPECT_EQ(file.substr(0, 5 + copied[i].size()), "ant\r\n" + copied[i]);
  }
}

// A long tail through many chunk writes, with the output one entry longer
// than the input: the chunk boundary falls everywhere inside the copy.
TEST(RewriterTail, LongTailCopiedWhole) {
  std::string tail;
  for (int i = 0; tail.size() < 3 * kBlockSize; ++i) {
    tail += 't';
    tail += std::to_string(i);
    tail += "\r\n";
  }
  Dictionary d("b\r\n" + tail + "\x1a");
  Entry w;
  ASSERT_TRUE(read_word(*d.r, w));
  d.write("a");
  d.write("b");
  copy_tail(*d.r);
  d.write(std::string(kEndMarkEntry));
  EXPECT_EQ(d.finish(), "a\r\nb\r\n" + tail + "\x1a" + std::string("\x1a\0\r\n", 4));
}

}  // namespace
