// The lookups of misfix's words in a word list: a binary search over its
// lines and a walk down them give the same answers, for every line end the
// suite reads and for a list's end of text.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "unicode/words.h"

namespace {

TEST(WordLists, SearchAndWalkFindTheSameWholeLines) {
  struct Case {
    const char* name;
    std::string list;
  };
  const Case cases[] = {
      {"CR LF", "ab\r\nabc\r\ncaf\r\ncaf\xc3\xa9\r\nd'or\r\nuncharacteristically\r\nzz\r\n\x1a"},
      {"LF", "ab\nabc\ncaf\ncaf\xc3\xa9\nd'or\nuncharacteristically\nzz\n"},
      {"CR, and no end at the last", "ab\rabc\rcaf\rcaf\xc3\xa9\rd'or\runcharacteristically\rzz"},
      {"empty lines, the updater's end mark and what lies after it",
       "\r\nab\r\n\r\nabc\r\ncaf\r\ncaf\xc3\xa9\r\nd'or\r\nuncharacteristically\r\nzz\r\n"
       "\x1a\0\r\nzzz\r\n"},
  };
  const std::vector<std::string> held = {"ab", "abc", "caf", "caf\xc3\xa9", "d'or",
                                         "uncharacteristically", "zz"};
  const std::vector<std::string> asked = {"a", "ab", "abc", "abcd", "caf", "caf\xc3\xa9",
                                          "cafe", "d'or", "uncharacteristic",
                                          "uncharacteristically", "z", "zz", "zzz"};
  for (const Case& c : cases) {
    std::string_view text = misfix::list_text(std::string_view(c.list.data(), c.list.size()));
    misfix::ListWalk walk;
    misfix::start_list_walk(walk, text);
    for (const std::string& w : asked) {
      bool expected = std::find(held.begin(), held.end(), w) != held.end();
      EXPECT_EQ(misfix::list_holds(text, w), expected) << c.name << ": " << w;
      EXPECT_EQ(misfix::walk_holds(walk, w), expected) << c.name << ": " << w;
    }
  }
  misfix::ListWalk empty;
  misfix::start_list_walk(empty, "");
  EXPECT_FALSE(misfix::walk_holds(empty, "ab"));
  EXPECT_FALSE(misfix::list_holds("", "ab"));
}

}  // namespace
