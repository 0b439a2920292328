// The dictionary walk of the merge (`known_word`) against a model that reads
// every line in turn: the same answers for random dictionaries, sorted or
// not, with every kind of line end, empty and long lines, stray control
// bytes and a Ctrl-Z anywhere, read through buffers of many sizes, so that
// lines are cut by the buffer's end at every place.
#include "spelling/misspelling_merge.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "common/byteorder.h"
#include "tests/support/harness.h"

using namespace telvarn;

namespace {

constexpr std::size_t kLineCapacity = 16;

// The list as the line-at-a-time walk sees it: the end of the text at a
// Ctrl-Z or the last byte, a line's text up to a CR, an LF or a Ctrl-Z, of
// which the first 16 bytes are kept, and after a CR one LF more.
struct ModelList {
  std::string bytes;
  std::size_t pos = 0;
  std::string line;

  bool eof() const { return pos >= bytes.size() || bytes[pos] == '\x1a'; }
  void read_line() {
    line.clear();
    while (pos < bytes.size() && bytes[pos] != '\r' && bytes[pos] != '\n' && bytes[pos] != '\x1a') {
      if (line.size() < kLineCapacity) line += bytes[pos];
      ++pos;
    }
    if (pos >= bytes.size() || bytes[pos] == '\x1a') return;
    bool cr = bytes[pos++] == '\r';
    if (cr && pos < bytes.size() && bytes[pos] == '\n') ++pos;
  }
  bool has(const std::string& word) {
    while (less_bytes(line, word) && !eof()) read_line();
    return line == word;
  }
};

std::vector<bool> model_answers(const std::string& dictionary, const std::string& alternate,
                                bool use_alternate, const std::vector<std::string>& words) {
  ModelList d{dictionary, 0, {}}, a{alternate, 0, {}};
  std::vector<bool> answers;
  for (const auto& w : words) answers.push_back(d.has(w) || (use_alternate && a.has(w)));
  return answers;
}

std::vector<bool> walk_answers(const std::string& dictionary_path, const std::string& alternate_path,
                               bool use_alternate, const std::vector<std::string>& words,
                               std::size_t buffer_size) {
  std::vector<unsigned char> dictionary_buffer(buffer_size), alternate_buffer(buffer_size);
  TextFile dictionary, alternate;
  open_read(dictionary, dictionary_path, dictionary_buffer);
  EXPECT_EQ(open_result(), 0);
  if (use_alternate) {
    open_read(alternate, alternate_path, alternate_buffer);
    EXPECT_EQ(open_result(), 0);
  }
  ListWalk walk;
  walk.dictionary = &dictionary;
  walk.alternate = use_alternate ? &alternate : nullptr;
  std::vector<bool> answers;
  for (const auto& w : words) answers.push_back(known_word(walk, w));
  EXPECT_FALSE(error_pending());
  close(dictionary);
  if (use_alternate) close(alternate);
  return answers;
}

// Letters close to each other, so that lines share long beginnings with the
// words, an apostrophe, capitals, and now and then a byte of another kind.
std::string random_text(std::mt19937& rng, std::size_t length) {
  static const char kCommon[] = "aabbcdeest'";
  static const char kRare[] = {'\0', '\x01', '\x1b', ' ', 'A', 'Z', 'z', '\x7f', '\xe9', '\xff'};
  std::string s;
  for (std::size_t i = 0; i < length; ++i) {
    if (rng() % 16 == 0)
      s += kRare[rng() % sizeof kRare];
    else
      s += kCommon[rng() % (sizeof kCommon - 1)];
  }
  return s;
}

std::string random_line_end(std::mt19937& rng) {
  switch (rng() % 10) {
    case 0: return "\n";
    case 1: return "\r";
    case 2: return "\r\n\r\n";
    case 3: return "\n\r";
    default: return "\r\n";
  }
}

struct Fixture {
  std::string dictionary;
  std::string alternate;
  bool use_alternate = false;
  std::vector<std::string> words;  // ascending, distinct
};

std::string random_list(std::mt19937& rng, std::vector<std::string>& lines) {
  std::size_t n = rng() % 120;
  for (std::size_t i = 0; i < n; ++i) {
    std::size_t length = rng() % 8 == 0 ? 17 + rng() % 12 : rng() % 9;
    lines.push_back(random_text(rng, length));
  }
  if (rng() % 3 != 0) std::sort(lines.begin(), lines.end(), [](const auto& a, const auto& b) {
      return less_bytes(a, b);
    });
  std::string bytes;
  for (const auto& l : lines) bytes += l + random_line_end(rng);
  if (!bytes.empty() && rng() % 4 == 0) bytes.insert(rng() % bytes.size(), 1, '\x1a');
  if (rng() % 3 == 0) bytes += '\x1a';
  return bytes;
}

Fixture random_fixture(std::mt19937& rng) {
  Fixture f;
  std::vector<std::string> lines;
  f.dictionary = random_list(rng, lines);
  f.use_alternate = rng() % 2 == 0;
  if (f.use_alternate) f.alternate = random_list(rng, lines);
  // Words of the table: letters and apostrophes, starting with a letter;
  // many are lines of the lists or their beginnings.
  std::set<std::string, decltype([](const std::string& a, const std::string& b) {
             return less_bytes(a, b);
           })>
      words;
  std::size_t n = 1 + rng() % 40;
  for (std::size_t i = 0; i < n; ++i) {
    std::string w;
    if (!lines.empty() && rng() % 2 == 0) {
      const std::string& l = lines[rng() % lines.size()];
      w = l.substr(0, 1 + rng() % 16);
    } else {
      static const char kLetters[] = "abcdeestz'";
      std::size_t length = 1 + rng() % 10;
      for (std::size_t k = 0; k < length; ++k) w += kLetters[rng() % (sizeof kLetters - 1)];
    }
    bool table_word = !w.empty() && w[0] != '\'';
    for (char ch : w) table_word = table_word && ((ch >= 'a' && ch <= 'z') || ch == '\'');
    if (table_word) words.insert(w);
  }
  f.words.assign(words.begin(), words.end());
  return f;
}

TEST(MergeWalk, AnswersAsTheLineAtATimeWalkForAnyListAndBuffer) {
  harness::TempDir dir;
  const std::string dictionary_path = dir / "TELVARN.LIS";
  const std::string alternate_path = dir / "ALT.LIS";
  const std::size_t kBufferSizes[] = {1, 2, 7, 23, 24, 25, 31, 40, 64, 4096};
  std::mt19937 rng(20261220);
  int cases = harness::valgrind_mode() ? 60 : 600;
  for (int c = 0; c < cases; ++c) {
    Fixture f = random_fixture(rng);
    harness::write_file(dictionary_path, f.dictionary);
    harness::write_file(alternate_path, f.alternate);
    std::vector<bool> expected = model_answers(f.dictionary, f.alternate, f.use_alternate, f.words);
    for (std::size_t size : kBufferSizes) {
      ASSERT_EQ(walk_answers(dictionary_path, alternate_path, f.use_alternate, f.words, size),
                expected)
          << "case " << c << ", buffer " << size << "\ndictionary: "
          << harness::visible(f.dictionary) << "\nalternate: " << harness::visible(f.alternate);
    }
  }
}

// Hand-made lists for the places where a line may look smaller than it is:
// a line that is a prefix of the word, the word a prefix of the line, a CR LF
// read as a line start, and a Ctrl-Z at, before or inside a line.
TEST(MergeWalk, LinesThatLookLikeTheWord) {
  struct Case {
    const char* what;
    std::string dictionary;
    std::vector<std::string> words;
  };
  const std::string padding(40, 'a');  // room for the sixteen-byte search
  const Case cases[] = {
      {"prefix of the word", padding + "\r\nabc\r\nabcd\r\n", {"abcd"}},
      {"word a prefix of the line", padding + "\r\nabcdefghij\r\nabcd\r\n", {"abcd"}},
      {"eight bytes equal, the ninth decides", padding + "\r\nabcdefghi\r\nabcdefghj\r\n",
       {"abcdefghj"}},
      {"word past sixteen bytes", padding + "\r\nabcdefghijklmnopq\r\n", {"abcdefghijklmnop"}},
      {"Ctrl-Z inside a line", padding + "\r\nab\x1a" "cd\r\nzz\r\n", {"abcd", "zz"}},
      {"Ctrl-Z at a line start", padding + "\r\n\x1a" "abcd\r\n", {"abcd"}},
      {"lone CR then the word", padding + "\rabcd\r", {"abcd"}},
      {"LF CR is two line ends", padding + "\n\rabcd\n\r", {"abcd"}},
      {"greater line stops the walk", padding + "\r\nzz\r\nabcd\r\n", {"abcd", "zz"}},
      {"control bytes in a line", padding + "\r\nab\x01" "cd\r\nab\x1b\r\nabcd\r\n", {"abcd"}},
  };
  harness::TempDir dir;
  const std::string path = dir / "TELVARN.LIS";
  for (const Case& c : cases) {
    harness::write_file(path, c.dictionary);
    std::vector<bool> expected = model_answers(c.dictionary, "", false, c.words);
    for (std::size_t size : {1, 16, 24, 41, 42, 43, 64, 4096})
      EXPECT_EQ(walk_answers(path, path, false, c.words, size), expected)
          << c.what << ", buffer " << size;
  }
}

}  // namespace
