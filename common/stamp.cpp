/*
 * Builds a 4096-byte block that marks a file as being rewritten, and recognises such a block at a
 * file's end. write_stamp and read_stamp both work in the one static g_block, so a call of either
 * overwrites what the last one left there, and two must not run at once. Failed platform calls
 * come back from both as error numbers; update_cut_short, which takes the lock before it reads,
 * makes them the pending error.
 */
#include "common/stamp.h"

#include <cstddef>
#include <cstring>

#include "common/checksum.h"

namespace telvarn {

namespace {

inline constexpr char kStampMark[] = "TELVARN JOURNAL AT\x1a";
inline constexpr std::size_t kStampMarkSize = 20;  // the mark, 0x1A and 0x00
inline constexpr std::size_t kStampBlockSize = std::size_t(kStampUnit);
// The numbers after the mark.
inline constexpr std::size_t kDeviceAt = kStampMarkSize;
inline constexpr std::size_t kInodeAt = kDeviceAt + 8;
inline constexpr std::size_t kLengthAt = kInodeAt + 8;
inline constexpr std::size_t kPathLengthAt = kLengthAt + 8;
inline constexpr std::size_t kChecksumAt = kPathLengthAt + 8;
inline constexpr std::size_t kPathAt = kChecksumAt + 8;
// The path starts at 20 + 5 * 8 = 60, which leaves it 4096 - 60 = 4036 bytes.
inline constexpr std::size_t kLongestPath = kStampBlockSize - kPathAt;
static_assert(sizeof kStampMark == kStampMarkSize);

// Static on purpose: writing the stamp allocates nothing, and reading it
// needs no room on the stack.
unsigned char g_block[kStampBlockSize];

// The checksum covers the mark, the four numbers and the path.
std::uint64_t stamp_checksum(const unsigned char* block, std::size_t path_length) {
  Checksum sum;
  // Bytes 52 to 59, the checksum's own place, are skipped, so the sum is the same before and after
  // it is stored.
  add_bytes(sum, block, kChecksumAt);
  add_bytes(sum, block + kPathAt, path_length);
  return checksum_value(sum);
}

// Reads the n bytes at `offset` whole; false when the file holds fewer.
int read_whole_at(Handle h, std::int64_t offset, unsigned char* p, std::size_t n, bool* whole) {
  std::size_t done = 0;
  while (done < n) {
    std::size_t got = 0;
    if (int e = plat_read_at(h, offset + std::int64_t(done), p + done, n - done, &got)) return e;
    if (got == 0) break;
    done += got;
  }
  *whole = done == n;
  return 0;
}

}  // namespace

int write_stamp(Handle dictionary, const FileId& id, std::int64_t length,
                std::string_view journal) {
  std::size_t n = journal.size() <= kLongestPath ? journal.size() : 0;
  std::memset(g_block, 0, kStampBlockSize);
  std::memcpy(g_block, kStampMark, kStampMarkSize);
  store_le64(g_block + kDeviceAt, id.device);
  store_le64(g_block + kInodeAt, id.inode);
  store_le64(g_block + kLengthAt, std::uint64_t(length));
  store_le64(g_block + kPathLengthAt, n);
  std::memcpy(g_block + kPathAt, journal.data(), n);
  store_le64(g_block + kChecksumAt, stamp_checksum(g_block, n));
  // For a length of 8192 the block goes to offset 4096; writing it there is what lengthens a
  // shorter file.
  if (int e = plat_seek(dictionary, length - std::int64_t(kStampBlockSize))) return e;
  if (int e = plat_write(dictionary, g_block, kStampBlockSize)) return e;
  return plat_sync(dictionary);
}

int read_stamp(Handle file, Stamp* stamp, bool* found) {
  *found = false;
  FileState state;
  if (int e = plat_file_state(file, &state)) return e;
  if (!state.regular || state.size < kStampUnit || state.size % kStampUnit != 0) return 0;
  bool whole = false;
  if (int e = read_whole_at(file, state.size - kStampUnit, g_block, kStampBlockSize, &whole))
    return e;
  if (!whole || std::memcmp(g_block, kStampMark, kStampMarkSize) != 0) return 0;
  std::uint64_t n = load_le64(g_block + kPathLengthAt);
  // The bound on n is tested before the checksum runs over n bytes; the other way round, a damaged
  // path length could read past g_block.
  if (load_le64(g_block + kLengthAt) != std::uint64_t(state.size) || n > kLongestPath ||
      load_le64(g_block + kChecksumAt) != stamp_checksum(g_block, std::size_t(n)))
    return 0;
  stamp->id.device = load_le64(g_block + kDeviceAt);
  stamp->id.inode = load_le64(g_block + kInodeAt);
  stamp->length = state.size;
  stamp->journal.assign(reinterpret_cast<const char*>(g_block + kPathAt), std::size_t(n));
  *found = true;
  return 0;
}

bool update_cut_short(const TextFile& f) {
  // Standard input is no list that an update works on.
  if (error_pending() || f.handle == kNoHandle || f.standard) return false;
  // The lock comes first: a stamp read without it could belong to an update still running, not to
  // one cut short.
  if (int e = plat_lock_shared(f.handle)) {
    set_error(e);
    return false;
  }
  Stamp stamp;
  bool found = false;
  if (int e = read_stamp(f.handle, &stamp, &found)) set_error(e);
  return found;
}

}  // namespace telvarn
