// The stamp: the mark a dictionary carries while the updater rewrites it in
// place, and how its readers tell a dictionary in the middle of an update.
//
// Once the journal of the old bytes is durable, and before the first
// overwrite, the updater lengthens the dictionary to the stamp length, a
// multiple of 4096 that its new contents cannot reach, and its last 4096
// bytes, the stamp block, say so: the mark "TELVARN JOURNAL AT", 0x1A and
// 0x00; the device and the inode of the file stamped, the stamp length and
// the length of the journal's path (8 bytes each, little-endian); a
// checksum of those and of the path; the path.  A run through a name of the
// file in another directory (a hard link) left its journal there, and the
// path tells where; a path too long for the block is left out (length 0).
// The path is only a hint: the updater follows it only to the journal's own
// name in a directory that holds the dictionary.
//
// A dictionary whose length is a multiple of 4096 and whose last block is
// a sound stamp block for that length is in the middle of an update: a
// running one, which holds the dictionary's lock, or one that was cut short
// and waits for the next dictupdate to finish or undo it.  At the end of a
// rewrite the updater cuts the stamp off.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "common/platform.h"
#include "common/textfile.h"

namespace telvarn {

inline constexpr std::int64_t kStampUnit = 4096;

// What a stamp block holds.
struct Stamp {
  FileId id;                // the file that was stamped
  std::int64_t length = 0;  // the stamp length, the file's length then
  std::string journal;      // the journal's host path; empty when it did not fit
};

// Lengthens `dictionary` to `length` (a multiple of kStampUnit), its last
// block naming the journal at `journal`, and makes that durable.  Allocates
// nothing.
int write_stamp(Handle dictionary, const FileId& id, std::int64_t length,
                std::string_view journal);

// Whether the last block of the regular file open as `file` is a sound stamp
// block for the file's length (*found); its contents into *stamp.  Only the
// length is looked at unless it is a multiple of kStampUnit.  The file's
// position is left alone.
int read_stamp(Handle file, Stamp* stamp, bool* found);

// For the readers of a word list open as `f`: waits for an update running on
// it to end, and keeps any update from starting on it until it is closed.
// True when an update of it was cut short and neither finished nor undone:
// the list is not whole, and nothing read from it may be reported.  A
// failure is left pending.
bool update_cut_short(const TextFile& f);

}  // namespace telvarn
