// The journal's bytes on disk: its name, its header with the commit record,
// its trailer, and the checksums that vouch for them.  Nothing here reads or
// writes a file; journal.cpp does, by the rules of its protocol.
//
// The journal of the file with device D and inode I is named
// "TELVARN-<D>-<I>.JNL", both in hex.  It holds:
//
//   offset  size  field
//        0    16  the mark "TELVARN JOURNAL" and 0x1A
//       16     8  the device of the dictionary
//       24     8  the inode of the dictionary
//       32     8  the stamp length (common/stamp.h)
//       40     8  the old length
//       48     8  the final length: 0 until the new contents are durable
//       56     8  the commit checksum: of bytes 0-47 and the final length
//       64     -  the old bytes, the old length of them
//   then the trailer:
//        0     8  the mark "TVJNL004"
//        8     8  the old length, again
//       16     8  the checksum of the old bytes and of header bytes 0-47
//
// Numbers are 8 bytes, little-endian (common/checksum.h).  Bytes 48-63 are
// the commit record: written once, when the new contents are durable, and
// cleared before a rollback.  The trailer's checksum mixes the old bytes in
// four lanes, so that the four multiplications of a step do not wait on one
// another.
//
// Journals of the earlier formats are still read: "TVJNL003", whose final
// length has no checksum of its own, and "TVJNL002", that and the
// trailer's checksum mixed in one lane, the checksum of common/checksum.h.
#pragma once

#include <cstddef>
#include <cstdint>

#include "common/checksum.h"
#include "common/platform.h"

namespace telvarn {

inline constexpr char kHeaderMark[] = "TELVARN JOURNAL\x1a";
inline constexpr std::size_t kHeaderMarkSize = 16;
inline constexpr std::size_t kHeaderSize = 64;
// The header's fields after the mark, as offsets.
inline constexpr std::size_t kDeviceAt = 16;
inline constexpr std::size_t kInodeAt = 24;
inline constexpr std::size_t kStampAt = 32;
inline constexpr std::size_t kOldLengthAt = 40;
// The fields before this offset are under the trailer's checksum.
inline constexpr std::size_t kCheckedHeaderSize = 48;
// The commit record: the final length and its checksum.
inline constexpr std::size_t kFinalLengthAt = 48;
inline constexpr std::size_t kCommitSumAt = 56;
inline constexpr std::size_t kCommitRecordSize = 16;
static_assert(kFinalLengthAt + kCommitRecordSize == kHeaderSize);
static_assert(sizeof kHeaderMark == kHeaderMarkSize + 1);

// The trailer's mark tells the journal's format: the current one, whose
// commit record has its checksum, and the two before it, still read.
inline constexpr char kTrailerMark[] = "TVJNL004";
inline constexpr char kUncheckedCommitMark[] = "TVJNL003";  // the final length unchecked
inline constexpr char kOneLaneMark[] = "TVJNL002";  // that, and the checksum in one lane
inline constexpr std::size_t kMarkSize = 8;
inline constexpr std::size_t kTrailerSize = 3 * 8;
static_assert(sizeof kTrailerMark == kMarkSize + 1);
static_assert(sizeof kUncheckedCommitMark == kMarkSize + 1);
static_assert(sizeof kOneLaneMark == kMarkSize + 1);

// "TELVARN-<device>-<inode>.JNL", two 64-bit numbers in hex at most.
inline constexpr std::size_t kJournalNameSize = 64;

enum class Format : unsigned char { kUnknown, kOneLane, kUncheckedCommit, kCurrent };

struct Header {
  FileId id;
  std::int64_t stamp = 0;
  std::int64_t old_length = 0;
  std::int64_t final_length = 0;
  std::uint64_t commit_sum = 0;
};

struct Trailer {
  Format format = Format::kUnknown;
  std::uint64_t old_length = 0;
  std::uint64_t checksum = 0;
};

// The journal's name for the file `id`, into `name` (kJournalNameSize bytes).
void name_journal(const FileId& id, char* name);

// The header with an empty commit record (0 bytes), into the kHeaderSize
// bytes at p.
void store_header(unsigned char* p, const Header& h);

// Whether the kHeaderSize bytes at p start with the header's mark, and the
// fields they hold.
bool has_header_mark(const unsigned char* p);
void load_header(const unsigned char* p, Header* h);

// The commit checksum of the header `head` with `final_length`: a record is
// sound only in the journal it was written for.
std::uint64_t commit_checksum(const unsigned char* head, std::int64_t final_length);

// The commit record of the header `head` with `final_length`, into the
// kCommitRecordSize bytes at p.
void store_commit_record(unsigned char* p, const unsigned char* head, std::int64_t final_length);

// The current format's trailer, into the kTrailerSize bytes at p.
void store_trailer(unsigned char* p, std::int64_t old_length, std::uint64_t checksum);

// The trailer at p; an unknown mark gives Format::kUnknown.
void load_trailer(const unsigned char* p, Trailer* t);

// The checksum of the trailer, of either kind: the four-lane mix of the
// current formats, or the one-lane one of "TVJNL002".  Fed in pieces of any
// size: the old bytes, then the header's first kCheckedHeaderSize bytes.
inline constexpr std::size_t kLanes = 4;
inline constexpr std::size_t kStride = 8 * kLanes;

struct LaneChecksum {
  std::uint64_t lane[kLanes] = {0xcbf29ce484222325u, 0x84222325cbf29ce4u,
                                0x9e3779b97f4a7c15u, 0x7f4a7c159e3779b9u};
  unsigned char partial[kStride] = {};
  std::size_t partial_bytes = 0;
  std::uint64_t length = 0;
};

struct JournalSum {
  bool laned = true;
  Checksum serial;
  LaneChecksum lanes;
};

// The sum for a journal of `format` (kOneLane: the serial one).
JournalSum journal_sum_for(Format format);
void add_bytes(JournalSum& c, const unsigned char* p, std::size_t n);
std::uint64_t checksum_value(const JournalSum& c);

}  // namespace telvarn
