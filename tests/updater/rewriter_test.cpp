// The in-place rewriter on its own: the word reader's rules, block and chunk
// boundaries, the tail copy, and the bytes it must never lose or take.
#include "updater/rewriter.h"

#include <gtest/gtest.h>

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
