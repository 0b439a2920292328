// Bytes eight at a time, and sixteen where the processor has the
// instructions: the helpers every fast search of the suite is built from.
//
// Eight bytes are loaded as one number, the first byte lowest; a search
// gives a mask with the high bit of each byte that passes its test, and the
// first hit is the lowest such byte.  That order is memory order only on a
// little-endian machine, so the eight-byte searches are used only there
// (`kWordwise`), and a byte-by-byte loop stands beside each.  The sixteen-byte
// searches exist where SSE2 does (`kSixteenAtATime`); their masks have one bit
// a byte.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace telvarn::wordwise {

inline constexpr bool kWordwise = std::endian::native == std::endian::little;
inline constexpr std::uint64_t kOnes = 0x0101010101010101u;
inline constexpr std::uint64_t kHighBits = 0x8080808080808080u;

// The eight bytes at `p`, the first lowest.
inline std::uint64_t load8(const unsigned char* p) {
  std::uint64_t x;
  std::memcpy(&x, p, 8);
  return x;
}
inline std::uint64_t load8(const char* p) {
  std::uint64_t x;
  std::memcpy(&x, p, 8);
  return x;
}

// The bytes of `x` equal to `b`; exact up to the first one, which is all
// that is asked: a byte that is 0 after the exclusive or borrows, and a
// borrow only runs upwards.
inline std::uint64_t byte_bits(std::uint64_t x, unsigned char b) {
  std::uint64_t v = x ^ (b * kOnes);
  return (v - kOnes) & ~v & kHighBits;
}

// The bytes of `x` below `limit` (at most 0x80); exact up to the first one.
inline std::uint64_t below_bits(std::uint64_t x, unsigned char limit) {
  return (x - limit * kOnes) & ~x & kHighBits;
}

// The place of the first byte a mask marks; 8 when it marks none.
inline std::size_t first_hit(std::uint64_t mask) {
  return std::size_t(std::countr_zero(mask)) / 8;
}

// Keeps the first n bytes (n from 0 to 8).
inline std::uint64_t first_bytes(std::uint64_t x, std::size_t n) {
  return n >= 8 ? x : x & ((std::uint64_t{1} << (8 * n)) - 1);
}

// The first byte first: two loads compared as numbers compare as their bytes
// in order.
inline std::uint64_t byte_swap(std::uint64_t x) { return __builtin_bswap64(x); }

#if defined(__SSE2__)
inline constexpr bool kSixteenAtATime = true;

// Sixteen bytes, and a byte's mask: bit i for byte i.
using Lanes = __m128i;
inline Lanes load16(const void* p) { return _mm_loadu_si128(static_cast<const __m128i*>(p)); }
inline Lanes equal_lanes(Lanes x, unsigned char b) { return _mm_cmpeq_epi8(x, _mm_set1_epi8(char(b))); }
inline Lanes equal_lanes(Lanes x, Lanes y) { return _mm_cmpeq_epi8(x, y); }
// The bytes at most `highest`, as unsigned values: the minimum is the byte.
inline Lanes at_most_lanes(Lanes x, unsigned char highest) {
  return _mm_cmpeq_epi8(_mm_min_epu8(x, _mm_set1_epi8(char(highest))), x);
}
// The bytes at least `lowest`, as unsigned values: the maximum is the byte.
inline Lanes at_least_lanes(Lanes x, unsigned char lowest) {
  return _mm_cmpeq_epi8(_mm_max_epu8(x, _mm_set1_epi8(char(lowest))), x);
}
inline Lanes either(Lanes x, Lanes y) { return _mm_or_si128(x, y); }
inline Lanes both(Lanes x, Lanes y) { return _mm_and_si128(x, y); }
// The lanes of `x` that are not in `y`.
inline Lanes but_not(Lanes x, Lanes y) { return _mm_andnot_si128(y, x); }
inline unsigned lane_mask(Lanes x) { return unsigned(_mm_movemask_epi8(x)); }
#else
inline constexpr bool kSixteenAtATime = false;
#endif

}  // namespace telvarn::wordwise

// ---- sixteen bytes against sixteen, and 64 bytes' masks ----------------
// For comparing two strings by the first byte where they differ, and for
// finding a byte's places in 64 bytes at once.
namespace telvarn::wordwise {

#if defined(__SSE2__)
// The lanes where `x` is at most `y`, as unsigned values.
inline Lanes at_most_lanes(Lanes x, Lanes y) { return _mm_cmpeq_epi8(_mm_min_epu8(x, y), x); }

// The masks of four lanes of sixteen bytes in a row as one of 64 bits: bit
// i for byte i.
inline std::uint64_t lane_mask64(Lanes a, Lanes b, Lanes c, Lanes d) {
  return std::uint64_t(lane_mask(a)) | std::uint64_t(lane_mask(b)) << 16 |
         std::uint64_t(lane_mask(c)) << 32 | std::uint64_t(lane_mask(d)) << 48;
}
#endif

}  // namespace telvarn::wordwise
