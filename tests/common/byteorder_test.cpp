#include "common/byteorder.h"

#include <gtest/gtest.h>

using telvarn::compare_bytes;

TEST(ByteOrder, Cases) {
  struct { const char* a; const char* b; int sign; } cases[] = {
      {"", "a", -1},        {"dog", "dog's", -1}, {"dog's", "dogs", -1},
      {"can", "can't", -1}, {"can't", "cant", -1}, {"Zebra", "apple", -1},
      {"abc", "abc", 0},    {"b", "abc", 1},       {"", "", 0},
      // Past eight bytes, and a difference in each half of an 8-byte step.
      {"abcdefghij", "abcdefghik", -1}, {"abcdefgh", "abcdefghi", -1},
      {"abcdefghijklmnopq", "abcdefghijklmnopq", 0}, {"bbcdefgh", "abcdefgz", 1},
      {"abcdefgh'x", "abcdefghx", -1},
  };
  for (auto c : cases) {
    int r = compare_bytes(c.a, c.b);
    EXPECT_EQ((r > 0) - (r < 0), c.sign) << c.a << " vs " << c.b;
    int back = compare_bytes(c.b, c.a);
    EXPECT_EQ((back > 0) - (back < 0), -c.sign);
  }
  // Bytes compare unsigned: 0x80 sorts after every ASCII byte.
  EXPECT_GT(compare_bytes("\x80", "z"), 0);
  EXPECT_GT(compare_bytes("\x80" "bcdefghi", "zbcdefghi"), 0);
  EXPECT_LT(compare_bytes("abcdefgh\x7f", "abcdefgh\xff"), 0);
}
