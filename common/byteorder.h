// Byte order, the one order of the suite.
//
// Two strings compare byte by byte as unsigned values; the first pair that
// differs decides, and a proper prefix sorts first.  No case folding, no
// locale: the apostrophe sorts below every letter and every upper-case
// letter below every lower-case one, so dog < dog's < dogs and
// can < can't < cant.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "common/wordwise.h"

namespace telvarn {

// Negative, zero or positive as `a` sorts before, with or after `b`.  The
// strings compared are mostly a few bytes long: eight bytes at a time, read
// as big-endian numbers, then byte by byte.
inline int compare_bytes(std::string_view a, std::string_view b) {
  std::size_t n = a.size() < b.size() ? a.size() : b.size();
  std::size_t i = 0;
  if constexpr (wordwise::kWordwise) {
    for (; i + 8 <= n; i += 8) {
      std::uint64_t x = wordwise::load8(a.data() + i);
      std::uint64_t y = wordwise::load8(b.data() + i);
      if (x != y) return wordwise::byte_swap(x) < wordwise::byte_swap(y) ? -1 : 1;
    }
  }
  for (; i < n; ++i) {
    unsigned char x = static_cast<unsigned char>(a[i]);
    unsigned char y = static_cast<unsigned char>(b[i]);
    if (x != y) return x < y ? -1 : 1;
  }
  return a.size() < b.size() ? -1 : (a.size() > b.size() ? 1 : 0);
}

inline bool less_bytes(std::string_view a, std::string_view b) {
  return compare_bytes(a, b) < 0;
}

}  // namespace telvarn
