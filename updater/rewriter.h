// The in-place rewriter: reads the dictionary file in blocks and writes the
// merged dictionary back over the same file, from its first byte, in chunks.
//
// Reading.  The rewriter holds the block it is consuming and the block after
// it (the read-ahead), so the output may run one block ahead of the input
// without touching a byte that has not been read.  When the output would run
// further ahead (a dictionary with bare-LF line ends grows by a byte a line),
// the growth guard reads on before the chunk write and keeps the extra blocks
// in memory.  Only the bytes the file held when reading started are
// dictionary data; the data ends at the first 0x1A or 0x00 byte.
//
// Writing.  Entries go into the write buffer; each time it holds a whole
// chunk, the chunk is written at the write position.  The file is never
// shortened: old bytes past the new contents stay where they are.
//
// Blocks and chunks are large, so that a dictionary of a few megabytes takes
// a few dozen platform calls; blocks are read at their offset, so a chunk
// write in between costs no seek back.  The chunks written start on their
// way to the disk in runs as the rewrite goes on, so that the sync at its
// end has little left to wait for.
//
// Passing.  Most lines of a dictionary already stand as the rewrite writes
// them (the word, then CR LF).  Where the merge would put such lines one
// after another, the run of them is passed to the output in one copy, each
// compared with the next new word by its first eight bytes, without being
// taken into an entry.
//
// Errors are numbers: a failing call leaves its number pending, and while a
// number is pending every operation here does nothing.  The caller makes the
// error check after each operation.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "common/platform.h"
#include "common/textfile.h"

namespace telvarn {

inline constexpr std::size_t kBlockSize = 131072;
inline constexpr std::size_t kChunkSize = 65536;
inline constexpr std::size_t kEntryCapacity = 255;  // bytes kept of a line
inline constexpr std::size_t kLineEndSize = 2;      // CR LF
inline constexpr std::size_t kMaxEntrySize = kEntryCapacity + kLineEndSize;
// The chunk and an overflow area that holds a whole entry.  At most a whole
// chunk is held when an entry comes (a tail copy can end on a full chunk), so
// the entry always fits.
inline constexpr std::size_t kWriteBufferSize = kChunkSize + kMaxEntrySize;

// Written chunks are sent on to the disk in runs of this many bytes.
inline constexpr std::size_t kWriteBehind = 8 * kChunkSize;

static_assert(kBlockSize % kChunkSize == 0);
static_assert(kMaxEntrySize <= kChunkSize, "an entry write makes at most one chunk");

inline constexpr unsigned char kNul = 0x00;

// The end mark is this entry: 0x1A 0x00, then the entry's CR LF.
inline constexpr std::string_view kEndMarkEntry{"\x1a\0", 2};

using Entry = FixedString<kEntryCapacity>;

struct Block {
  unsigned char bytes[kBlockSize];
  std::size_t count = 0;  // bytes the file delivered; fewer than a block: the last
};

struct Rewriter {
  Handle file = kNoHandle;
  std::int64_t length = 0;  // the file's length when reading started

  // Reading.
  Block current;
  Block ahead;
  std::size_t read_index = 0;      // next byte to consume in `current`
  std::int64_t read_position = 0;  // offset past the last byte read
  bool file_done = false;          // a block read came back short
  bool data_end = false;           // the data end has been reached
  // Blocks read past the read-ahead by the growth guard, in file order;
  // consumed from `beyond_head`.
  std::vector<unsigned char> beyond;
  std::size_t beyond_head = 0;

  // Writing.
  unsigned char out[kWriteBufferSize];
  std::size_t held = 0;             // bytes in `out`, which belong at write_position
  std::int64_t write_position = 0;  // always a multiple of kChunkSize
  std::int64_t new_end = 0;         // after the final flush: the new contents' length
};

// Opens the existing file for reading and writing at offset 0, locked for
// the rest of the run.  A checked open: the caller asks open_result() at once.
void open_update(Rewriter& r, std::string_view name);
void close_update(Rewriter& r);

// Measures the file and reads the first block, and the second when the first
// is full.
void start_reading(Rewriter& r);

// The next line of the dictionary up to its LF, every CR dropped, cut to 255
// bytes; false at the data end.  An empty line gives true and an empty entry.
bool read_word(Rewriter& r, Entry& word);

// Passes on the lines that stand next in the block being consumed, each
// less than `bound` in byte order and already in the form the rewrite gives
// an entry (1 to 255 bytes above 0x1A, then CR LF): their bytes go to the
// output as they are, in one copy, instead of an entry each.  The merge calls
// it where it would put each such line and read the next one; what it leaves
// is the next line to read_word.
void pass_lines_before(Rewriter& r, const Entry& bound);

// Appends `entry` (at most 255 bytes) and CR LF to the output.
void write_entry(Rewriter& r, std::string_view entry);
// The same for a word read or listed: a short one goes in one fixed copy.
void write_entry(Rewriter& r, const Entry& entry);

// Copies the rest of the data unchanged, up to and including the first 0x1A
// or 0x00 byte.
void copy_tail(Rewriter& r);

// Writes what the write buffer still holds.
void final_flush(Rewriter& r);

}  // namespace telvarn
