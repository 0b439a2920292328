#include "updater/rewriter.h"

#include <bit>
#include <cassert>
#include <cstring>

#include "common/wordwise.h"

namespace telvarn {

namespace {

// Invariants of the rewrite, with E the file's length when reading started:
//
//   Reading.  `current` holds the block being consumed, `ahead` the block
//   after it, `beyond` the blocks after that (only when the growth guard read
//   them), and read_position is the offset just past all of them.  Every
//   block but the last is a whole block; a block shorter than a block is the
//   last one.  No byte at or past E is ever taken.
//
//   Writing.  write_position is a multiple of kChunkSize and the held bytes
//   belong at write_position onwards.
//
//   In place.  No unread byte is overwritten: while data is still unread, a
//   chunk ends at or before read_position.  Everything before read_position
//   that is not consumed yet is in memory, so overwriting it is harmless.

// The offset of the first byte below 0x1B among the n bytes at p, or n.
// Sixteen bytes at a time where the processor allows, then eight: there a
// byte below 0x1B borrows in the subtraction, and the first one that does is
// found exactly (a borrow only runs upwards).
std::size_t first_control(const unsigned char* p, std::size_t n) {
  using namespace wordwise;
  std::size_t i = 0;
#if defined(__SSE2__)
  for (; i + 16 <= n; i += 16) {
    unsigned below = lane_mask(at_most_lanes(load16(p + i), kCtrlZ));
    if (below != 0) return i + std::size_t(std::countr_zero(below));
  }
#endif
  if constexpr (kWordwise) {
    for (; i + 8 <= n; i += 8) {
      std::uint64_t below = below_bits(load8(p + i), kCtrlZ + 1);
      if (below != 0) return i + first_hit(below);
    }
  }
  while (i < n && p[i] > kCtrlZ) ++i;
  return i;
}

bool unread_data_remains(const Rewriter& r) {
  return !r.data_end && !r.file_done && r.read_position < r.length;
}

// One block read at the read position, cut at E.  The read names its offset,
// so chunk writes that moved the file's position in between do not matter.
// A short count means nothing more will be read.
std::size_t read_block(Rewriter& r, unsigned char* dest) {
  if (r.file_done || error_pending()) return 0;
  // One platform read, normally; a short count short of E is read on from.
  std::size_t got = 0;
  for (;;) {
    std::size_t n = 0;
    if (int e = plat_read_at(r.file, r.read_position + std::int64_t(got), dest + got,
                             kBlockSize - got, &n)) {
      set_error(e);
      return 0;
    }
    got += n;
    if (n == 0 || got == kBlockSize ||
        r.read_position + std::int64_t(got) >= r.length)
      break;
  }
  // Bytes past E are this run's own output, not dictionary data.
  std::int64_t left = r.length - r.read_position;
  if (std::int64_t(got) > left) got = std::size_t(left);
  r.read_position += std::int64_t(got);
  if (got < kBlockSize) r.file_done = true;
  return got;
}

// The current block is used up: the read-ahead block takes its place and the
// next block comes from the guard's blocks, or else from the file.
void refill(Rewriter& r) {
  std::memcpy(r.current.bytes, r.ahead.bytes, r.ahead.count);
  r.current.count = r.ahead.count;
  r.read_index = 0;
  std::size_t kept = r.beyond.size() - r.beyond_head;
  if (kept > 0) {
    std::size_t n = kept < kBlockSize ? kept : kBlockSize;
    std::memcpy(r.ahead.bytes, r.beyond.data() + r.beyond_head, n);
    r.ahead.count = n;
    r.beyond_head += n;
    if (r.beyond_head == r.beyond.size()) {
      r.beyond.clear();
      r.beyond_head = 0;
    }
  } else {
    r.ahead.count = read_block(r, r.ahead.bytes);
  }
}

// True when a byte of data stands at the read index, refilling as needed;
// false at the data end (or when an error is pending).
inline bool data_ahead(Rewriter& r) {
  if (r.data_end) return false;
  while (r.read_index == r.current.count) {
    if (r.current.count < kBlockSize) {
      r.data_end = true;
      return false;
    }
    refill(r);
    if (error_pending()) return false;
  }
  return true;
}

// The growth guard: before a write that would end past the read position
// while data is still unread, read on and keep those blocks in memory.
void keep_unread_bytes(Rewriter& r, std::int64_t write_end) {
  while (write_end > r.read_position && unread_data_remains(r) &&
         !error_pending()) {
    std::size_t old = r.beyond.size();
    r.beyond.resize(old + kBlockSize);
    std::size_t got = read_block(r, r.beyond.data() + old);
    r.beyond.resize(old + got);
  }
  assert(error_pending() || !unread_data_remains(r) ||
         write_end <= r.read_position);
}

void write_chunk(Rewriter& r) {
  assert(r.held >= kChunkSize);
  assert(r.write_position % std::int64_t(kChunkSize) == 0);
  keep_unread_bytes(r, r.write_position + std::int64_t(kChunkSize));
  if (error_pending()) return;
  if (int e = plat_seek(r.file, r.write_position)) {
    set_error(e);
    return;
  }
  if (int e = plat_write(r.file, r.out, kChunkSize)) {
    set_error(e);
    return;
  }
  r.write_position += std::int64_t(kChunkSize);
  // The chunks written go to the disk while the rewrite goes on: the sync
  // at its end then has little left to wait for.
  if (r.write_position % std::int64_t(kWriteBehind) == 0)
    plat_start_sync(r.file, r.write_position - std::int64_t(kWriteBehind),
                    std::int64_t(kWriteBehind));
  r.held -= kChunkSize;
  std::memmove(r.out, r.out + kChunkSize, r.held);
}

// Appends n bytes to the output, writing each chunk as it fills, so that
// fewer than a chunk stay held.
void append_bytes(Rewriter& r, const unsigned char* p, std::size_t n) {
  while (n > 0 && !error_pending()) {
    std::size_t room = kChunkSize - r.held;
    std::size_t take = n < room ? n : room;
    std::memcpy(r.out + r.held, p, take);
    r.held += take;
    p += take;
    n -= take;
    if (r.held == kChunkSize) write_chunk(r);
  }
}

// CR LF as two bytes loaded as one number.
inline constexpr std::uint16_t kLineEndAsStored =
    std::endian::native == std::endian::little ? std::uint16_t(kLF << 8 | kCR)
                                               : std::uint16_t(kCR << 8 | kLF);

// Eight bytes at p as one number, the first byte highest: two such numbers
// compare as their bytes do in byte order.
inline std::uint64_t key_at(const unsigned char* p) {
  using namespace wordwise;
  if constexpr (kWordwise) return byte_swap(load8(p));
  std::uint64_t key = 0;
  for (std::size_t i = 0; i < 8; ++i) key = key << 8 | p[i];
  return key;
}

// The key of a word of n bytes (n at least 1, 8 bytes readable at p): its
// first eight bytes, those past its end taken as 0.
//
// A line is compared with the word by the key at its start as it stands,
// the CR after a short line and what follows included.  When a line of
// bytes above 0x1A, then CR, has the smaller key, it is the smaller word.
// Where the keys first differ, the line's byte is the smaller.  If that
// place is within the line, so is the order.  If it is at or past the
// line's end, the word's byte at the line's end is at least the CR (0x0D)
// there, so it is no padding 0: the word goes on past the line, a proper
// prefix of it.  A line equal to the word never has the smaller key: its
// CR stands against a padding 0, or all eight bytes agree.
inline std::uint64_t word_key(const unsigned char* p, std::size_t n) {
  unsigned gone = 8 * unsigned(n < 8 ? 8 - n : 0);
  return key_at(p) >> gone << gone;
}

#if defined(__SSE2__)
// The bytes below 0x1B among the 64 at p, as bits: bit k for byte k.
inline std::uint64_t control_bits(const unsigned char* p) {
  using namespace wordwise;
  std::uint64_t bits = 0;
  for (unsigned k = 0; k < 4; ++k)
    bits |= std::uint64_t(lane_mask(at_most_lanes(load16(p + 16 * k), kCtrlZ))) << (16 * k);
  return bits;
}
#endif

// The length of the line at p when it can be passed as it stands: 1 to 255
// bytes above 0x1A, then CR LF, all within the n bytes at p; else 0.
[[gnu::always_inline]] inline std::size_t plain_line(const unsigned char* p, std::size_t n) {
  std::size_t length = 0;
#if defined(__SSE2__)
  // The usual line, shorter than 16 bytes, in one look.
  using namespace wordwise;
  unsigned below = n >= 16 ? lane_mask(at_most_lanes(load16(p), kCtrlZ)) : 0;
  if (below != 0)
    length = std::size_t(std::countr_zero(below));
  else
    length = first_control(p, n);
#else
  length = first_control(p, n);
#endif
  if (length == 0 || length > kEntryCapacity || length + 2 > n) return 0;
  std::uint16_t end;
  std::memcpy(&end, p + length, 2);
  return end == kLineEndAsStored ? length : 0;
}

}  // namespace

void open_update(Rewriter& r, std::string_view name) {
  if (error_pending()) return;
  Handle h = kNoHandle;
  if (int e = plat_open_update(name, &h)) {
    set_error(e);
    return;
  }
  r.file = h;
}

void close_update(Rewriter& r) {
  if (r.file == kNoHandle) return;
  int e = plat_close(r.file);
  r.file = kNoHandle;
  if (e != 0) set_error(e);
}

void start_reading(Rewriter& r) {
  if (error_pending()) return;
  r.read_index = 0;
  r.read_position = 0;
  r.write_position = 0;
  r.held = 0;
  r.file_done = false;
  r.data_end = false;
  r.beyond.clear();
  r.beyond_head = 0;
  r.current.count = 0;
  r.ahead.count = 0;
  if (int e = plat_size(r.file, &r.length)) {
    set_error(e);
    return;
  }
  r.current.count = read_block(r, r.current.bytes);
  if (r.current.count == kBlockSize)
    r.ahead.count = read_block(r, r.ahead.bytes);
}

bool read_word(Rewriter& r, Entry& word) {
  word.length = 0;
  if (error_pending()) return false;
  while (data_ahead(r)) {
    const unsigned char* bytes = r.current.bytes;
    std::size_t i = r.read_index;
    std::size_t n = r.current.count;
    while (i < n) {
      // The run of plain text up to the next byte below 0x1B, taken whole;
      // only such a byte can end the line, end the data or be dropped.
      std::size_t stop = i + first_control(bytes + i, n - i);
      std::size_t room = kEntryCapacity - word.length;
      std::size_t take = stop - i < room ? stop - i : room;
      // Short runs are the rule: a fixed copy of 16 bytes where both sides
      // have room for it, instead of a copy of variable length.
      if (take <= 16 && word.length + 16u <= kEntryCapacity && i + 16 <= kBlockSize)
        std::memcpy(word.text + word.length, bytes + i, 16);
      else
        std::memcpy(word.text + word.length, bytes + i, take);
      word.length = static_cast<unsigned char>(word.length + take);
      i = stop;
      if (i == n) break;
      unsigned char c = bytes[i++];
      // CR LF, the usual line end, at once.
      if (c == kCR && i < n && bytes[i] == kLF) c = bytes[i++];
      if (c == kLF) {
        r.read_index = i;
        return true;
      }
      if (c == kCtrlZ || c == kNul) {
        r.read_index = i;
        r.data_end = true;
        return !word.empty();
      }
      if (c == kCR) continue;
      if (word.length < kEntryCapacity) word.text[word.length++] = char(c);
    }
    r.read_index = i;
  }
  // Text after the last LF is a word; the call after it finds the data end.
  return !error_pending() && !word.empty();
}

void pass_lines_before(Rewriter& r, const Entry& bound) {
  if (error_pending() || r.data_end || bound.length == 0) return;
  static_assert(kEntryCapacity >= 8);
  const std::uint64_t limit =
      word_key(reinterpret_cast<const unsigned char*>(bound.text), bound.length);
  const unsigned char* bytes = r.current.bytes;
  const std::size_t n = r.current.count;
  const std::size_t start = r.read_index;
  std::size_t i = start;  // where the next line starts
  // A line whose key is below the bound's is less than the bound; for an
  // equal or a greater key the whole words decide, and read_word and the
  // merge compare those.
  bool stopped = false;
#if defined(__SSE2__)
  // The bytes below 0x1B of 64 bytes at a time, taken in order, so that
  // finding a line's end does not wait on the end of the line before.  The
  // windows stop 8 bytes short of the data's end, so that every key read in
  // them lies within the data.
  for (std::size_t w = i; !stopped && w + 64 + 8 <= n; w += 64) {
    std::uint64_t controls = control_bits(bytes + w);
    // The LF of a line that ended on the window before.
    if (i > w) controls &= ~std::uint64_t{0} << (i - w);
    while (controls != 0) {
      std::size_t end = w + std::size_t(std::countr_zero(controls));
      std::size_t length = end - i;
      if (length == 0 || length > kEntryCapacity || bytes[end] != kCR ||
          bytes[end + 1] != kLF || key_at(bytes + i) >= limit) {
        stopped = true;
        break;
      }
      i = end + 2;
      // The CR's bit, then the LF's, which is the next one when it lies in
      // this window; when the CR was the last byte, none is left.
      controls &= controls - 1;
      controls &= controls - 1;
    }
  }
#endif
  // Line by line near the data's end; the key of a line within 8 bytes of
  // the end would read past it, and such a line is left to read_word.
  while (!stopped && i + 8 <= n) {
    std::size_t length = plain_line(bytes + i, n - i);
    if (length == 0 || key_at(bytes + i) >= limit) break;
    i += length + 2;
  }
  if (i == start) return;
  r.read_index = i;
  append_bytes(r, bytes + start, i - start);
}

void write_entry(Rewriter& r, std::string_view entry) {
  if (error_pending()) return;
  assert(entry.size() <= kEntryCapacity);
  assert(r.held <= kChunkSize);
  if (!entry.empty()) std::memcpy(r.out + r.held, entry.data(), entry.size());
  r.held += entry.size();
  r.out[r.held++] = kCR;
  r.out[r.held++] = kLF;
  if (r.held >= kChunkSize) write_chunk(r);
  assert(error_pending() || r.held < kChunkSize);
}

void write_entry(Rewriter& r, const Entry& entry) {
  if (error_pending()) return;
  if (entry.length > 16) {
    write_entry(r, entry.view());
    return;
  }
  // The write buffer has room past the chunk for a whole entry, and the
  // entry's own room holds 16 bytes: the bytes past its length are written
  // over by the line end and the entries after it.
  assert(r.held <= kChunkSize);
  static_assert(kWriteBufferSize >= kChunkSize + 16 && kEntryCapacity >= 16);
  std::memcpy(r.out + r.held, entry.text, 16);
  r.held += entry.length;
  r.out[r.held++] = kCR;
  r.out[r.held++] = kLF;
  if (r.held >= kChunkSize) write_chunk(r);
  assert(error_pending() || r.held < kChunkSize);
}

void copy_tail(Rewriter& r) {
  while (!error_pending()) {
    if (r.held == kChunkSize) {
      write_chunk(r);
      if (error_pending()) return;
    }
    if (!data_ahead(r)) return;
    std::size_t n = r.current.count - r.read_index;
    if (n > kChunkSize - r.held) n = kChunkSize - r.held;
    const unsigned char* from = r.current.bytes + r.read_index;
    std::size_t k = 0;
    while (k < n && from[k] != kCtrlZ && from[k] != kNul) ++k;
    bool end = k < n;
    if (end) ++k;  // the byte that ends the data is copied too
    std::memcpy(r.out + r.held, from, k);
    r.held += k;
    r.read_index += k;
    if (end) {
      r.data_end = true;
      return;
    }
  }
}

void final_flush(Rewriter& r) {
  if (error_pending()) return;
  assert(r.write_position % std::int64_t(kChunkSize) == 0);
  keep_unread_bytes(r, r.write_position + std::int64_t(r.held));
  if (error_pending()) return;
  if (int e = plat_seek(r.file, r.write_position)) {
    set_error(e);
    return;
  }
  if (int e = plat_write(r.file, r.out, r.held)) {
    set_error(e);
    return;
  }
  r.new_end = r.write_position + std::int64_t(r.held);
  r.held = 0;
}

}  // namespace telvarn
