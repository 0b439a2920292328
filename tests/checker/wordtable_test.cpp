// The unique word table: distinct words, read back in byte order.
#include "spelling/wordtable.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "common/textfile.h"

using namespace telvarn;

namespace {

std::vector<std::string> entries_of(WordTable& t) {
  finish_table(t);
  std::vector<std::string> entries;
  for (std::size_t i = 1; i <= word_count(t); ++i) entries.emplace_back(table_entry(t, i));
  return entries;
}

std::vector<std::string> table_of(const std::vector<std::string>& words) {
  WordTable t;
  create_table(t);
  for (const auto& w : words) insert_word(t, w);
  EXPECT_FALSE(error_pending());
  std::vector<std::string> entries = entries_of(t);
  release_table(t);
  return entries;
}

TEST(WordTable, EmptyTableHoldsNoWord) {
  EXPECT_TRUE(table_of({}).empty());
}

TEST(WordTable, WorkedExample) {
  WordTable t;
  create_table(t);
  for (const char* w : {"dog", "cat", "dog", "bird", "eel"}) insert_word(t, w);
  EXPECT_EQ(word_count(t), 4u);
  EXPECT_EQ(entries_of(t), (std::vector<std::string>{"bird", "cat", "dog", "eel"}));
  release_table(t);
}

TEST(WordTable, ByteOrderPutsApostropheAndPrefixFirst) {
  EXPECT_EQ(table_of({"dogs", "dog's", "dog", "cant", "can't", "can"}),
            (std::vector<std::string>{"can", "can't", "cant", "dog", "dog's", "dogs"}));
  EXPECT_EQ(table_of({"abcdefghijklmnop", "abcdefghijklmno", "abcdefghijklmnoo", "ab"}),
            (std::vector<std::string>{"ab", "abcdefghijklmno", "abcdefghijklmnoo",
                                      "abcdefghijklmnop"}));
}

TEST(WordTable, OrderOfArrivalDoesNotMatter) {
  std::vector<std::string> words{"zebra", "apple", "mango", "kiwi", "fig", "date", "zz", "aa"};
  std::vector<std::string> expected = words;
  std::sort(expected.begin(), expected.end());
  std::sort(words.begin(), words.end());
  do {
    ASSERT_EQ(table_of(words), expected);
  } while (std::next_permutation(words.begin(), words.begin() + 5));
}

TEST(WordTable, RepeatedWordsAreKeptOnce) {
  std::vector<std::string> words;
  for (int round = 0; round < 50; ++round)
    for (const char* w : {"the", "cat", "saw", "the", "cat"}) words.emplace_back(w);
  EXPECT_EQ(table_of(words), (std::vector<std::string>{"cat", "saw", "the"}));
}

// Many random words, repeats among them, against std::set; enough of them to
// make the storage and the index grow many times over.
TEST(WordTable, LargeRandomSetMatchesStdSet) {
  std::mt19937 rng(12345);
  const char kAlphabet[] = "abcdefghijklmnopqrstuvwxyz'";
  std::set<std::string> expected;
  WordTable t;
  create_table(t);
  for (int i = 0; i < 300000; ++i) {
    std::size_t length = 2 + rng() % 15;
    if (i % 3 == 0) length = 2 + rng() % 3;  // short words repeat often
    std::string w;
    for (std::size_t k = 0; k < length; ++k) w += kAlphabet[rng() % (k == 0 ? 26 : 27)];
    expected.insert(w);
    insert_word(t, w);
  }
  ASSERT_FALSE(error_pending());
  EXPECT_EQ(word_count(t), expected.size());
  std::vector<std::string> entries = entries_of(t);
  EXPECT_TRUE(std::equal(entries.begin(), entries.end(), expected.begin(), expected.end()));
  release_table(t);
}

// The work of the table is counted, not timed: with 200,000 distinct words in
// scattered order, finding a word again takes a few probes on average (the
// distance of each occupied slot from its home slot), and the table stays at
// most half full.  A table that slid entries on insertion, or hashed badly,
// would show here as long runs of probes.
TEST(WordTable, ProbesStayFewAtTwoHundredThousandWords) {
  using namespace table_detail;
  const int kWords = 200000;
  WordTable t;
  create_table(t);
  for (int i = 0; i < kWords; ++i) {
    int n = int((std::int64_t(i) * 7919) % kWords);
    std::string w(4, 'a');
    for (int k = 3; k >= 0; --k, n /= 26) w[std::size_t(k)] = char('a' + n % 26);
    insert_word(t, w);
  }
  ASSERT_FALSE(error_pending());
  ASSERT_EQ(word_count(t), std::size_t(kWords));
  EXPECT_LE(2 * word_count(t), t.slot_count);
  const std::size_t mask = t.slot_count - 1;
  std::size_t probes = 0, longest = 0;
  for (std::size_t i = 0; i < t.slot_count; ++i) {
    if (is_free(t.slots[i])) continue;
    std::size_t distance = (i - (hash_of(halves_of(t.slots[i])) & mask)) & mask;
    probes += distance + 1;
    longest = std::max(longest, distance + 1);
  }
  EXPECT_LT(double(probes) / kWords, 3.0);
  EXPECT_LT(longest, 200u);
  release_table(t);
}

}  // namespace

// A table made for many words takes them all, in order, and so does the
// quiet insertion that a scan on another thread uses.
TEST(WordTable, TableMadeForManyWordsHoldsThem) {
  WordTable t;
  ASSERT_TRUE(try_create_table(t, 100000));
  EXPECT_GE(t.slot_count, 200000u);
  std::vector<std::string> words;
  for (int i = 0; i < 100000; ++i) {
    std::string w = "w";
    for (int v = i; v > 0; v /= 26) w += char('a' + v % 26);
    words.push_back(w);
  }
  for (const auto& w : words) {
    FixedString<16> word;
    word.assign(w);
    ASSERT_TRUE(try_insert_word(t, word));
  }
  std::sort(words.begin(), words.end());
  words.erase(std::unique(words.begin(), words.end()), words.end());
  EXPECT_EQ(entries_of(t), words);
  release_table(t);
}
