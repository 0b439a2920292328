// The committed default dictionary: a word-list file that the checker can
// walk in step with its sorted words, and that dictcheck passes.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "common/byteorder.h"
#include "tests/release/release_support.h"
#include "tests/support/harness.h"

namespace {

using harness::TempDir;

std::string dictionary_bytes() {
  return harness::read_file(release::source_path("data/TELVARN.LIS"));
}

// The length of the UTF-8 character of more than one byte at `at`, or 0.
std::size_t utf8_length(const std::string& s, std::size_t at) {
  unsigned char c = static_cast<unsigned char>(s[at]);
  std::size_t n = c >= 0xC2 && c <= 0xDF ? 2 : c >= 0xE0 && c <= 0xEF ? 3 : c >= 0xF0 && c <= 0xF4 ? 4 : 0;
  if (n == 0 || at + n > s.size()) return 0;
  for (std::size_t i = 1; i < n; ++i)
    if ((static_cast<unsigned char>(s[at + i]) & 0xC0) != 0x80) return 0;
  return n;
}

// A word as misfix forms one, folded: at least 2 bytes of lower-case
// letters, characters of UTF-8 beyond ASCII and apostrophes, of any
// length, beginning and ending with no apostrophe, each apostrophe between
// two letters.  No capital of ASCII, no byte of no UTF-8.
bool is_folded_word(const std::string& s) {
  if (s.size() < 2) return false;
  for (std::size_t i = 0; i < s.size(); ++i) {
    char c = s[i];
    if (c >= 'a' && c <= 'z') continue;
    if (static_cast<unsigned char>(c) >= 0x80) {
      std::size_t n = utf8_length(s, i);
      if (n == 0) return false;
      i += n - 1;
      continue;
    }
    if (c != '\'' || i == 0 || i + 1 == s.size()) return false;
    if (s[i - 1] == '\'' || s[i + 1] == '\'') return false;
  }
  return true;
}

// The entries of a word-list file: CR LF lines up to a final Ctrl-Z.  Fails
// the test on any other layout.
std::vector<std::string> entries_of(const std::string& bytes) {
  std::vector<std::string> entries;
  EXPECT_FALSE(bytes.empty());
  if (bytes.empty()) return entries;
  EXPECT_EQ(bytes.back(), '\x1a') << "the text must end with one Ctrl-Z";
  std::size_t end = bytes.size() - 1;
  std::size_t pos = 0;
  while (pos < end) {
    std::size_t cr = bytes.find("\r\n", pos);
    if (cr == std::string::npos || cr >= end) {
      ADD_FAILURE() << "line without CR LF at byte " << pos;
      break;
    }
    entries.push_back(bytes.substr(pos, cr - pos));
    pos = cr + 2;
  }
  return entries;
}

TEST(Dictionary, HoldsOnlyFoldedWordsInStrictlyAscendingByteOrder) {
  std::vector<std::string> entries = entries_of(dictionary_bytes());
  ASSERT_GT(entries.size(), 90000u) << "a real dictionary, not a stub";
  for (std::size_t i = 0; i < entries.size(); ++i) {
    ASSERT_TRUE(is_folded_word(entries[i]))
        << "line " << i + 1 << ": " << harness::visible(entries[i]);
    if (i > 0) {
      ASSERT_TRUE(telvarn::less_bytes(entries[i - 1], entries[i]))
          << "lines " << i << " and " << i + 1 << ": " << entries[i - 1]
          << "  " << entries[i];
    }
  }
}

TEST(Dictionary, KeepsEverydayWordsInTheFormTheCheckerLooksUp) {
  std::vector<std::string> entries = entries_of(dictionary_bytes());
  // Possessives and contractions are words the checker makes from any
  // ordinary text; a long word is whole, the checker reading its first 16
  // letters; one that the checker cuts between an apostrophe and its letter
  // has the 15 letters it looks up beside it; the accented words are kept.
  for (const char* word : {"the", "and", "don't", "it's", "won't", "i'm", "dog's",
                           "children's", "o'brien", "straightforwardly", "uncharacteristically",
                           "acclimatization", "acclimatization's", "caf\xc3\xa9",
                           "clich\xc3\xa9", "fianc\xc3\xa9", "fianc\xc3\xa9" "e"}) {
    EXPECT_TRUE(std::binary_search(entries.begin(), entries.end(),
                                   std::string(word), telvarn::less_bytes))
        << word;
  }
}

TEST(Dictionary, PassesDictcheck) {
  std::string bytes = dictionary_bytes();
  std::size_t lines = entries_of(bytes).size();
  TempDir dir;
  harness::write_file(dir / "TELVARN.LIS", bytes);
  harness::Run r = harness::run(DICTCHECK_EXE, {}, dir.path);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(harness::visible(r.out),
            harness::visible("CHECKING  TELVARN.LIS\r\nDictionary contains " +
                             std::to_string(lines) + " words.\r\n"));
  EXPECT_EQ(harness::files_in(dir.path),
            (std::map<std::string, std::string>{{"TELVARN.LIS", bytes}}));
}

// The committed file is what dictmake makes of the word list it was made
// from, so a change to its rules shows up here until the file is made
// again.  Needs the same release of that list; skips without it.
TEST(Dictionary, IsWhatDictmakeMakesOfTheWordList) {
  const std::string source = "/usr/share/dict/american-english";
  const std::string made_from = "2020.12.07-2";
  std::string dpkg_query = release::find_tool("dpkg-query");
  if (dpkg_query.empty() || !harness::file_exists(source))
    GTEST_SKIP() << "the wamerican word list is not installed";
  TempDir dir;
  harness::Run version = harness::run(dpkg_query, {"-W", "-f=${Version}", "wamerican"},
                             dir.path, release::tool_options());
  if (version.status != 0 || version.out != made_from)
    GTEST_SKIP() << "wamerican " << version.out << " installed, the dictionary "
                 << "was made from " << made_from;
  harness::Run r = harness::run(DICTMAKE_EXE, {source}, dir.path);
  EXPECT_EQ(r.status, 0);
  EXPECT_TRUE(r.out == dictionary_bytes())
      << "data/TELVARN.LIS is out of date: run dictmake " << source << " > data/TELVARN.LIS";
}

}  // namespace
