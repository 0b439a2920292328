#include "common/wordwise.h"

#include <gtest/gtest.h>

#include <cstring>

namespace telvarn::wordwise {
namespace {

// The first byte of `bytes` that passes `test`, or 8: what every search
// must find.
template <class Test>
std::size_t first_by_bytes(const unsigned char (&bytes)[8], Test test) {
  for (std::size_t i = 0; i < 8; ++i)
    if (test(bytes[i])) return i;
  return 8;
}

// Every byte value at every place, among neighbours that carry or borrow
// the most (0x00, 0x80, 0xFF) and among letters: the first hit of a byte
// search and of a search below a limit is exact, whatever follows it.
TEST(Wordwise, FirstHitIsExactForEveryByteAtEveryPlace) {
  if (!kWordwise) GTEST_SKIP() << "eight bytes at a time only where memory order allows";
  const unsigned char backgrounds[] = {0x00, 0x1A, 0x80, 0xFF, 'e'};
  const unsigned char targets[] = {0x0A, 0x0D, 0x1A, 0x27};
  for (unsigned char fill : backgrounds) {
    for (std::size_t place = 0; place < 8; ++place) {
      for (unsigned value = 0; value < 256; ++value) {
        unsigned char bytes[8];
        std::memset(bytes, fill, 8);
        bytes[place] = static_cast<unsigned char>(value);
        std::uint64_t x = load8(bytes);
        for (unsigned char b : targets)
          ASSERT_EQ(first_hit(byte_bits(x, b)),
                    first_by_bytes(bytes, [b](unsigned char c) { return c == b; }))
              << "fill " << int(fill) << " place " << place << " value " << value;
        ASSERT_EQ(first_hit(below_bits(x, 0x1B)),
                  first_by_bytes(bytes, [](unsigned char c) { return c < 0x1B; }))
            << "fill " << int(fill) << " place " << place << " value " << value;
#if defined(__SSE2__)
        unsigned char wide[16];
        std::memcpy(wide, bytes, 8);
        std::memcpy(wide + 8, bytes, 8);
        std::size_t control = first_by_bytes(bytes, [](unsigned char c) { return c <= 0x1A; });
        unsigned at_most = lane_mask(at_most_lanes(load16(wide), 0x1A));
        if (control == 8) ASSERT_EQ(at_most, 0u);
        else ASSERT_EQ(std::size_t(__builtin_ctz(at_most)), control);
#endif
      }
    }
  }
}

// Two loads, swapped, compare as their bytes in order; the first n bytes
// are kept and the others cleared.
TEST(Wordwise, ByteSwapOrdersAsBytesAndFirstBytesKeepsThePrefix) {
  const unsigned char low[8] = {'c', 'a', 'n', 0x27, 't', 0, 0, 0};
  const unsigned char high[8] = {'c', 'a', 'n', 't', 0, 0, 0, 0};
  EXPECT_LT(byte_swap(load8(low)), byte_swap(load8(high)));
  const unsigned char top[8] = {0x80, 0, 0, 0, 0, 0, 0, 0};
  const unsigned char bottom[8] = {0x7F, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
  EXPECT_LT(byte_swap(load8(bottom)), byte_swap(load8(top)));
  std::uint64_t x = 0x0807060504030201u;
  EXPECT_EQ(first_bytes(x, 0), 0u);
  EXPECT_EQ(first_bytes(x, 3), 0x030201u);
  EXPECT_EQ(first_bytes(x, 8), x);
}

}  // namespace
}  // namespace telvarn::wordwise
