// ASCII letters compared in either case; every other byte as itself.
#include <gtest/gtest.h>

#include <string_view>

#include "common/ascii.h"

namespace {

using telvarn::equal_ignoring_case;

TEST(Ascii, LettersCompareInEitherCaseOtherBytesAsThemselves) {
  struct Case {
    std::string_view a, b;
    bool equal;
  };
  const Case cases[] = {
      {"Content-Length", "content-length", true},
      {"MD", "md", true},
      {"AZ", "az", true},
      {"", "", true},
      {"md", "mdx", false},
      {"mdx", "md", false},
      {"", "a", false},
      // The bytes beside the capitals are no letters: '@' is not '`', '['
      // is not '{'.
      {"@", "`", false},
      {"[", "{", false},
      // A capital beyond ASCII keeps its case: E acute is not e acute.
      {"\xc3\x89", "\xc3\xa9", false},
      {"\xc3\xa9", "\xc3\xa9", true},
      {"ab", "ba", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(equal_ignoring_case(c.a, c.b), c.equal) << c.a << " " << c.b;
    EXPECT_EQ(equal_ignoring_case(c.b, c.a), c.equal) << c.b << " " << c.a;
  }
  EXPECT_EQ(telvarn::ascii_lower('A'), 'a');
  EXPECT_EQ(telvarn::ascii_lower('Z'), 'z');
  EXPECT_EQ(telvarn::ascii_lower('@'), '@');
  EXPECT_EQ(telvarn::ascii_lower('['), '[');
  EXPECT_EQ(telvarn::ascii_lower('a'), 'a');
}

}  // namespace
