// The parallel scan against the one-by-one scan: the same count of words
// and the same distinct words in byte order, wherever the chunks and blocks
// are cut, however many threads share them.
#include "spelling/parallel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "spelling/scanner.h"
#include "tests/support/harness.h"

using namespace telvarn;

namespace {

struct Result {
  std::int64_t total = 0;
  std::vector<std::string> words;  // in byte order
  bool operator==(const Result&) const = default;
};

void PrintTo(const Result& r, std::ostream* os) {
  *os << r.total << " words:";
  for (const auto& w : r.words) *os << ' ' << w;
}

std::vector<std::string> entries(const WordTable& t) {
  std::vector<std::string> v;
  for (std::size_t i = 1; i <= word_count(t); ++i) v.emplace_back(table_entry(t, i));
  return v;
}

// The checker's own loop: the end-of-file test, then the next word.
Result scan_one_by_one(const std::string& path) {
  unsigned char buffer[64];
  TextFile f;
  open_read(f, path, buffer);
  EXPECT_EQ(open_result(), 0);
  WordTable t;
  create_table(t);
  Result r;
  Word w;
  while (!at_eof(f)) {
    next_word(f, w);
    if (w.length < kShortestCountedWord) continue;
    ++r.total;
    insert_word(t, w);
  }
  close(f);
  EXPECT_FALSE(error_pending());
  finish_table(t);
  r.words = entries(t);
  release_table(t);
  return r;
}

// A file to scan in chunks, open for the test's whole life.
struct Source {
  harness::TempDir dir;
  TextFile file;
  std::int64_t size;
  explicit Source(const std::string& text) : size(std::int64_t(text.size())) {
    harness::write_file(dir / "in.txt", text);
    open_read(file, dir / "in.txt");
    EXPECT_EQ(open_result(), 0);
  }
  ~Source() { close(file); }
  Result scan(std::size_t threads, std::int64_t chunk, std::size_t block) {
    WordTable t;
    create_table(t);
    Result r;
    EXPECT_EQ(scan_in_chunks(file.handle, size, {threads, chunk, block}, t, r.total), 0);
    r.words = entries(t);
    release_table(t);
    return r;
  }
};

// Every chunk size from 1 to past the end, so that a cut falls at every
// offset, with blocks of a few sizes, on one thread (the chunks in order);
// and for a quarter of them on several threads (the chunks in any order, some
// past the end of the text scanned before it is found).  Starting threads
// costs more than scanning texts this small, so fewer of those.
void expect_same_at_every_cut(const std::string& text) {
  Source s(text);
  Result expected = scan_one_by_one(s.dir / "in.txt");
  struct Way {
    std::size_t threads, block;
  };
  for (std::int64_t chunk = 1; chunk <= s.size + 1; ++chunk) {
    for (Way way : {Way{1, 1}, Way{1, 5}, Way{1, 64}, Way{3, 5}}) {
      if (way.threads > 1 && chunk > 8 && chunk % 4 != 0) continue;
      ASSERT_EQ(s.scan(way.threads, chunk, way.block), expected)
          << harness::visible(text) << " chunk " << chunk << " block " << way.block
          << " threads " << way.threads;
    }
  }
}

// Each case is there for a way a cut could go wrong.
const char* const kCases[] = {
    "",
    "Hello, World!",
    "don't rock'n'roll O'Brien dogs' bone dogs'bone 'tis don''t",
    "well-known abc123def U.S.A. caf\x82 ok",
    // letters past the 16th: the runs go on over many chunks and blocks
    "abcdefghijklmnopqrstuvwxyzabcdefghijklmnopqrstuvwxyz ABCDEFGHIJKLMNOPQ x",
    "abcdefghijklmno'p x abcdefghijklmn'op x a'b'c'd'e'f'g'h'i'j'k'l'm'n'o'p'q",
    // runs of apostrophes, which no chunk begins after
    "''''''''''ab''''''''cd'''''''''''''''''ef'",
    // the text ends at its first Ctrl-Z, with words after it
    "first words\x1alater words that do not count",
    "ab\x1a\x1a cd ef",
    // but a one-letter word takes the Ctrl-Z after it, and the text goes on
    "x\x1a counted after all\x1a not this",
    "abcdefghijklmnopqr\x1a the r took it",
    "I\x1a\x1a gone",
    "apostrophe at the end' \x1a gone",
    "end'\x1a gone",
    "\x1a nothing at all",
    "CR\r\nLF\n\r\n\t tabs\x7f\xff high",
};

TEST(ParallelScan, SameWordsAtEveryCut) {
  for (const char* c : kCases) expect_same_at_every_cut(c);
}

// Random texts over bytes that matter to the scanner: letters of either
// case, apostrophes, separators of every kind and the odd Ctrl-Z.
TEST(ParallelScan, RandomTextsAtEveryCut) {
  std::mt19937 random(14);
  const std::string bytes = "abcdeXYZ'''  ,\r\n9\x80\xff";
  for (int round = 0; round < 20; ++round) {
    std::size_t length = random() % 80;
    std::string text;
    for (std::size_t i = 0; i < length; ++i) {
      if (random() % 40 == 0) text += '\x1a';
      else if (random() % 3 == 0) text += bytes[random() % bytes.size()];
      else text += char('a' + random() % 3);  // long runs of letters
    }
    expect_same_at_every_cut(text);
  }
}

// Many chunks and threads over a text of some size, every word distinct or
// repeated, with a Ctrl-Z late in it: the counts and the words are those of
// the one-by-one scan.
TEST(ParallelScan, LargerTextWithManyThreads) {
  std::mt19937 random(7);
  std::string text;
  for (int i = 0; i < 40000; ++i) {
    std::string w;
    for (std::size_t k = 0, n = 1 + random() % 18; k < n; ++k) w += char('a' + random() % 26);
    if (i % 7 == 0) w[0] = char(w[0] - 0x20);
    if (i % 13 == 0) w += "'s";
    text += w;
    text += i % 10 == 9 ? "\r\n" : " ";
  }
  text += "\x1a and nothing after it counts";
  Source s(text);
  Result expected = scan_one_by_one(s.dir / "in.txt");
  EXPECT_GT(expected.words.size(), 30000u);
  for (std::size_t threads : {2, 7, 16}) {
    EXPECT_EQ(s.scan(threads, 4096, 1000), expected) << threads << " threads";
    EXPECT_EQ(s.scan(threads, 100000, 65536), expected) << threads << " threads";
  }
}

TEST(ParallelScan, PlanKeepsSmallFilesAndOneProcessorOneByOne) {
  EXPECT_EQ(plan_scan(0, 15).threads, 1u);
  EXPECT_EQ(plan_scan(std::int64_t{900} << 10, 15).threads, 1u);
  EXPECT_EQ(plan_scan(std::int64_t{1} << 30, 1).threads, 1u);
  ScanPlan two = plan_scan(std::int64_t{1} << 30, 2);
  EXPECT_EQ(two.threads, 2u);
  ScanPlan many = plan_scan(std::int64_t{1} << 30, 15);
  EXPECT_EQ(many.threads, 15u);
  EXPECT_GE(many.chunk_bytes, std::int64_t{1} << 18);
  EXPECT_GE(many.block_bytes, 1u);
  // Never more threads than the size pays for, nor more than are allowed.
  EXPECT_EQ(plan_scan(std::int64_t{3} << 20, 15).threads, 6u);
  EXPECT_EQ(plan_scan(std::int64_t{1} << 40, 1000).threads, kMostScanThreads);
}

// A failing read is the error of the run, as in the one-by-one scan.
TEST(ParallelScan, ReadFailureIsReported) {
  Source s(std::string(100000, 'a') + " words");
  Handle h = s.file.handle;
  close(s.file);
  WordTable t;
  create_table(t);
  std::int64_t total = 0;
  // A descriptor that is closed: every read fails.
  EXPECT_NE(scan_in_chunks(h, s.size, {4, 1000, 100}, t, total), 0);
  release_table(t);
  open_read(s.file, s.dir / "in.txt");
  EXPECT_EQ(open_result(), 0);
}

}  // namespace
