// The numbers and the checksum of the records that the updater keeps on
// disk (its journal, and the stamp a dictionary carries while it is
// rewritten): numbers of 8 bytes, little-endian, and a checksum of a byte
// stream fed in pieces of any size, 8-byte words mixed into a 64-bit state,
// then the leftover bytes and the length.
#pragma once

#include <cstddef>
#include <cstdint>

namespace telvarn {

inline std::uint64_t load_le64(const unsigned char* p) {
  std::uint64_t w = 0;
  for (int i = 7; i >= 0; --i) w = (w << 8) | p[i];
  return w;
}

inline void store_le64(unsigned char* p, std::uint64_t w) {
  for (int i = 0; i < 8; ++i) p[i] = static_cast<unsigned char>(w >> (8 * i));
}

struct Checksum {
  std::uint64_t state = 0xcbf29ce484222325u;
  std::uint64_t partial = 0;
  unsigned partial_bytes = 0;
  std::uint64_t length = 0;
};

inline void mix(Checksum& c, std::uint64_t word) {
  c.state ^= word;
  c.state *= 0x9e3779b97f4a7c15u;
  c.state ^= c.state >> 32;
}

inline void add_bytes(Checksum& c, const unsigned char* p, std::size_t n) {
  c.length += n;
  while (n > 0 && c.partial_bytes != 0) {
    c.partial |= std::uint64_t(*p++) << (8 * c.partial_bytes);
    --n;
    if (++c.partial_bytes == 8) {
      mix(c, c.partial);
      c.partial = 0;
      c.partial_bytes = 0;
    }
  }
  for (; n >= 8; n -= 8, p += 8) mix(c, load_le64(p));
  for (; n > 0; --n) c.partial |= std::uint64_t(*p++) << (8 * c.partial_bytes++);
}

inline std::uint64_t checksum_value(Checksum c) {
  mix(c, c.partial ^ (std::uint64_t(c.partial_bytes) << 56));
  mix(c, c.length);
  return c.state;
}

// The checksum of `n` bytes in one piece.
inline std::uint64_t checksum_of(const unsigned char* p, std::size_t n) {
  Checksum c;
  add_bytes(c, p, n);
  return checksum_value(c);
}

}  // namespace telvarn
