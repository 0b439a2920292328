// The word scanner, driven the way the run drives it: next word for as long
// as the end-of-file test is false.
#include "spelling/scanner.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/harness.h"

using namespace telvarn;

namespace {

// The words returned for `text`, read through a buffer of `buffer_size`
// bytes; the empty words that end a scan are left out.
struct Scan {
  std::vector<std::string> words;
  bool empty_word_returned = false;
  std::string left_over;  // the bytes after the scan stopped, Ctrl-Z included
};

Scan scan(const std::string& text, std::size_t buffer_size) {
  harness::TempDir dir;
  harness::write_file(dir / "in.txt", text);
  std::vector<unsigned char> buffer(buffer_size);
  TextFile f;
  open_read(f, dir / "in.txt", buffer);
  EXPECT_EQ(open_result(), 0);
  Scan s;
  Word w;
  while (!at_eof(f)) {
    next_word(f, w);
    if (w.empty()) s.empty_word_returned = true;
    else s.words.emplace_back(w.view());
  }
  while (!f.physical_end || f.pos < f.count) {
    unsigned char c = read_char(f);
    if (c == kCtrlZ && f.physical_end && f.pos >= f.count) break;
    s.left_over += char(c);
  }
  close(f);
  EXPECT_FALSE(error_pending());
  return s;
}

struct WordCase {
  std::string text;
  std::vector<std::string> words;
};

// Names the case in test listings by the words it gives.
void PrintTo(const WordCase& c, std::ostream* os) {
  *os << '[';
  for (const auto& w : c.words) *os << ' ' << w;
  *os << " ]";
}

class WorkedResults
    : public ::testing::TestWithParam<std::tuple<WordCase, std::size_t>> {};

TEST_P(WorkedResults, GiveTheseWords) {
  auto [c, buffer] = GetParam();
  EXPECT_EQ(scan(c.text, buffer).words, c.words) << harness::visible(c.text);
}

const WordCase kWordCases[] = {
    {"Hello, World!", {"hello", "world"}},
    {"don't", {"don't"}},
    {"rock'n'roll", {"rock'n'roll"}},
    {"ROCK'N'ROLL", {"rock'n'roll"}},
    {"O'Brien", {"o'brien"}},
    {"dogs' bone", {"dogs", "bone"}},
    {"dogs'bone", {"dogs'bone"}},
    {"dogs'", {"dogs"}},
    {"'tis", {"tis"}},
    {"don''t", {"don", "t"}},
    {"well-known", {"well", "known"}},
    {"abc123def", {"abc", "def"}},
    {"U.S.A.", {"u", "s", "a"}},
    {"abcdefghijklmnopqrst", {"abcdefghijklmnop", "rst"}},
    {"abcdefghijklmnopq", {"abcdefghijklmnop"}},
    {"abcdefghijklmnopqr", {"abcdefghijklmnop", "r"}},
    {"abcdefghijklmno'p x", {"abcdefghijklmno", "x"}},
    {"abcdefghijklmn'op x", {"abcdefghijklmn'o", "x"}},
    // 36 letters: 16, 16 and 2; the 17th and the 34th are lost.
    {"abcdefghijklmnopQRSTUVWXYZabcdefghij", {"abcdefghijklmnop", "rstuvwxyzabcdefg", "ij"}},
    {"WORD Word word", {"word", "word", "word"}},
    {"caf\x82 ok", {"caf", "ok"}},
    {"\xe9t\xe9 na\xefve", {"t", "na", "ve"}},
    {std::string("ab\0cd", 5), {"ab", "cd"}},
    {"hy-\r\nphen\r\nnext\nline", {"hy", "phen", "next", "line"}},
    {"a'b'c'd", {"a'b'c'd"}},
    {"x'", {"x"}},
    {"''", {}},
    {"", {}},
    // A word that reaches a Ctrl-Z ends there; the text after it stays unread.
    {"ab\x1a" "cd", {"ab"}},
    {"dogs'\x1a" "cd", {"dogs"}},
    // A one-letter word takes the Ctrl-Z after it, so the text goes on.
    {"a\x1a" "cd", {"a", "cd"}},
    {"\x1a" "cd", {}},
};

INSTANTIATE_TEST_SUITE_P(Table, WorkedResults,
                         ::testing::Combine(::testing::ValuesIn(kWordCases),
                                            ::testing::Values(1, 3, 4096)),
                         [](const auto& p) {
                           return "case" + std::to_string(p.index / 3) + "_buffer" +
                                  std::to_string(std::get<1>(p.param));
                         });

TEST(Scanner, TrailingSeparatorsAreConsumedAndGiveTheEmptyWord) {
  Scan s = scan("word\r\n  --\r\n", 4096);
  EXPECT_EQ(s.words, std::vector<std::string>{"word"});
  EXPECT_TRUE(s.empty_word_returned);
  EXPECT_EQ(s.left_over, "");
}

TEST(Scanner, StopsInFrontOfACtrlZAfterAWordOrItsApostrophe) {
  EXPECT_EQ(scan("ab\x1a" "cd", 2).left_over, "\x1a" "cd");
  EXPECT_EQ(scan("dogs'\x1a" "cd", 2).left_over, "\x1a" "cd");
  EXPECT_FALSE(scan("ab\x1a", 16).empty_word_returned);
}

TEST(Scanner, CallAtThePhysicalEndGivesTheEmptyWord) {
  harness::TempDir dir;
  harness::write_file(dir / "in.txt", "x");
  TextFile f;
  open_read(f, dir / "in.txt");
  ASSERT_EQ(open_result(), 0);
  Word w;
  next_word(f, w);  // the read after the letter is made at the physical end
  EXPECT_EQ(w.view(), "x");
  next_word(f, w);
  EXPECT_TRUE(w.empty());
  EXPECT_TRUE(at_eof(f));
  close(f);
}

TEST(Scanner, LetterTestFoldsOnlyAsciiUpperCase) {
  for (int b = 0; b < 256; ++b) {
    unsigned char c = static_cast<unsigned char>(b);
    bool letter = fold_if_letter(c);
    bool upper = b >= 'A' && b <= 'Z';
    bool lower = b >= 'a' && b <= 'z';
    EXPECT_EQ(letter, upper || lower) << b;
    EXPECT_EQ(int(c), upper ? b + 0x20 : b) << b;
  }
}

}  // namespace
