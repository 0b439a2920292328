// The journal's and the stamp's bytes as the tests read and forge them,
// worked out here on their own so that a test does not trust the code it
// checks: the numbers, the checksum of the stamp and of the earlier
// journals, and the places of the fields.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>

namespace journal_bytes {

// The journal's header: the mark, then 8-byte little-endian numbers.
inline constexpr std::size_t kHeaderSize = 64;
inline constexpr std::size_t kDeviceAt = 16;
inline constexpr std::size_t kInodeAt = 24;
inline constexpr std::size_t kStampAt = 32;
inline constexpr std::size_t kOldLengthAt = 40;
inline constexpr std::size_t kFinalLengthAt = 48;
inline constexpr std::size_t kCommitSumAt = 56;
// The trailer: its mark, the old length, the checksum.
inline constexpr std::size_t kTrailerSize = 24;

// The stamp's last block: the mark, the device, the inode, the stamp
// length, the path's length, the checksum, the path.
inline constexpr std::size_t kStampBlock = 4096;
inline constexpr std::size_t kPointerMarkSize = 20;
inline constexpr std::size_t kPointerChecked = kPointerMarkSize + 4 * 8;
inline constexpr std::size_t kPointerSumAt = kPointerChecked;
inline constexpr std::size_t kPointerPathAt = kPointerSumAt + 8;

inline std::uint64_t load_le64(const std::string& s, std::size_t at) {
  std::uint64_t w = 0;
  for (int i = 7; i >= 0; --i) w = w << 8 | static_cast<unsigned char>(s[at + std::size_t(i)]);
  return w;
}

inline void store_le64(std::string& s, std::size_t at, std::uint64_t w) {
  for (std::size_t i = 0; i < 8; ++i) s[at + i] = char(w >> (8 * i));
}

// The checksum of the stamp, and of journals marked "TVJNL002": 8-byte
// words, little-endian, mixed into one state one after another, then the
// leftover bytes with their count in the top byte, then the length.
inline std::uint64_t serial_checksum(const std::string& bytes) {
  std::uint64_t state = 0xcbf29ce484222325u;
  auto mix = [&state](std::uint64_t w) {
    state ^= w;
    state *= 0x9e3779b97f4a7c15u;
    state ^= state >> 32;
  };
  std::size_t i = 0;
  for (; i + 8 <= bytes.size(); i += 8) mix(load_le64(bytes, i));
  std::uint64_t partial = 0;
  std::uint64_t left = 0;
  for (; i < bytes.size(); ++i, ++left)
    partial |= std::uint64_t(static_cast<unsigned char>(bytes[i])) << (8 * left);
  mix(partial ^ left << 56);
  mix(bytes.size());
  return state;
}

// The path that the stamp of `dictionary` (its whole bytes) names.
inline std::string stamp_path(const std::string& dictionary) {
  std::size_t at = dictionary.size() - kStampBlock;
  std::size_t n = std::size_t(load_le64(dictionary, at + kPointerMarkSize + 24));
  return dictionary.substr(at + kPointerPathAt, n);
}

// `dictionary` with its stamp naming `path` instead, its checksum made to
// fit: a stamp that any user who may write the dictionary can forge.
inline std::string restamp(std::string dictionary, const std::string& path) {
  std::size_t at = dictionary.size() - kStampBlock;
  std::string block = dictionary.substr(at);
  std::fill(block.begin() + kPointerPathAt, block.end(), '\0');
  store_le64(block, kPointerMarkSize + 24, path.size());
  block.replace(kPointerPathAt, path.size(), path);
  store_le64(block, kPointerSumAt, serial_checksum(block.substr(0, kPointerChecked) + path));
  return dictionary.replace(at, kStampBlock, block);
}

}  // namespace journal_bytes
