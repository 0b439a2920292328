// The searches for the end of a line's text, eight and sixteen bytes at a
// time: the fast paths of the line reads of textfile.h, kept apart from its
// interface.  A line's text stops at a CR, an LF or a Ctrl-Z.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>

#include "common/wordwise.h"

namespace telvarn {

inline constexpr unsigned char kCR = 0x0D;
inline constexpr unsigned char kLF = 0x0A;
inline constexpr unsigned char kCtrlZ = 0x1A;

}  // namespace telvarn

namespace telvarn::linescan {

// The bytes among the eight of `x` that stop a line's text (CR, LF, Ctrl-Z),
// as their high bits, exact up to the first one, which is all that is asked.
// Text bytes are mostly letters, so the bytes below 0x1B are found first, with
// one subtraction; when the first of them is a stop, that is the answer.
inline std::uint64_t line_stop_mask(std::uint64_t x) {
  using namespace wordwise;
  static_assert(kCR < kCtrlZ + 1 && kLF < kCtrlZ + 1);
  std::uint64_t below = below_bits(x, kCtrlZ + 1);
  if (below == 0) return 0;
  unsigned char first = static_cast<unsigned char>(x >> (8 * first_hit(below)));
  if (first == kCR || first == kLF || first == kCtrlZ) return below;
  return byte_bits(x, kCR) | byte_bits(x, kLF) | byte_bits(x, kCtrlZ);
}

// The first CR, LF or Ctrl-Z among the 16 bytes at `p`, or 16.
inline std::size_t first_line_stop(const unsigned char* p) {
  for (std::size_t half = 0; half < 16; half += 8) {
    std::uint64_t hit = line_stop_mask(wordwise::load8(p + half));
    if (hit != 0) return half + wordwise::first_hit(hit);
  }
  return 16;
}

// The first CR, LF or Ctrl-Z from `p` on, or `end`: eight bytes at a time
// where memory order allows, the rest one by one.
inline const unsigned char* find_line_stop(const unsigned char* p, const unsigned char* end) {
  if constexpr (wordwise::kWordwise) {
    while (end - p >= 8) {
      std::uint64_t hit = line_stop_mask(wordwise::load8(p));
      if (hit != 0) return p + wordwise::first_hit(hit);
      p += 8;
    }
  }
  while (p < end && *p != kCR && *p != kLF && *p != kCtrlZ) ++p;
  return p;
}

// find_line_stop for a line that is mostly short: sixteen bytes compared at
// once where the processor has the instructions for it.
inline const unsigned char* find_short_line_stop(const unsigned char* p,
                                                 const unsigned char* end) {
#if defined(__SSE2__)
  using namespace wordwise;
  while (end - p >= 16) {
    Lanes x = load16(p);
    unsigned mask = lane_mask(either(either(equal_lanes(x, kCR), equal_lanes(x, kLF)),
                                     equal_lanes(x, kCtrlZ)));
    if (mask != 0) return p + std::countr_zero(mask);
    p += 16;
  }
#endif
  return find_line_stop(p, end);
}

}  // namespace telvarn::linescan
