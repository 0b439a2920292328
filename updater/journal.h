// The rollback journal: the dictionary's old bytes, kept beside it while it
// is rewritten in place, so that after any end of a run the dictionary holds
// either its old bytes or its complete new contents.
//
// The journal belongs to a file, not to a name.  It lies in the directory
// that really holds the dictionary (symbolic links followed) and is named
// after the file's device and inode, "TELVARN-<device>-<inode>.JNL" in hex,
// so that every name of the file in that directory finds it and the name
// never grows with the dictionary's.  It holds:
//   - a header of 64 bytes: the mark "TELVARN JOURNAL" and 0x1A, the device,
//     the inode, the stamp length, the old length, the final length (0 until
//     the new contents are durable), 8 bytes of 0; numbers 8 bytes each,
//     little-endian;
//   - the old bytes;
//   - a trailer: the mark "TVJNL003", the old length, and a checksum of the
//     old bytes and of the header's first 48 bytes, mixed in four lanes.
//     A journal with the mark "TVJNL002" holds the same with the checksum
//     mixed in one lane, as journals were written before; it is read all
//     the same, so that a run cut short by an earlier version is put right.
// A file at the journal's name without that header is not ours and is never
// removed; one that is all 0 bytes, or empty, is a journal whose header was
// never written.
//
// The stamp.  Once the journal is durable, and before the first overwrite,
// the dictionary is lengthened to the stamp length, a multiple of 4096 that
// its new contents cannot reach, and its last 4096 bytes name the journal:
// a run through a name of the file in another directory (a hard link) finds
// the journal from there.  A dictionary of that length is one in the middle of
// this rewrite; a dictionary of any other length is not (the rewrite had not
// begun, or it is done, or the file was replaced), and the journal's old
// bytes are never put over it.  At the end the dictionary is cut to its final
// length: the longer of its old length and its new contents, so that old
// bytes past the new contents stay as they always have.
//
// The cycle of a run:
//   1. recover_journal, right after the dictionary is opened (and locked):
//      a journal left by a run that was cut short is put back or finished.
//   2. begin_journal, before the first overwrite: the old bytes are copied
//      and made durable with the journal's directory entry, then the stamp.
//   3. The rewrite, with check_rewrite as its error check: on an error it
//      puts the old bytes back and removes the journal, then stops the run.
//   4. commit_journal: the new contents are made durable, the final length
//      noted in the journal and made durable (from here on the run is a
//      success), the dictionary cut to it, the journal removed.
#pragma once

#include <cstdint>
#include <string_view>

#include "common/platform.h"
#include "common/textfile.h"

namespace telvarn {

// What the start of a run found.
enum class Recovery {
  kNothing,   // no journal, or one that needed no word: the update goes on
  kRestored,  // the old bytes are back; say so, then finish_recovery
  kForeign,   // a journal that cannot be tied to this dictionary: left alone
  kDamaged,   // the dictionary was being rewritten and its journal is damaged
};

// Looks for the journal of the dictionary open as `dictionary`, and acts on
// it; `journal_path` gets its path when one was found.  Failures are left
// pending.
Recovery recover_journal(Handle dictionary, std::string_view dictionary_name,
                         std::string* journal_path);

// After kRestored, once the line that says so is written out: the dictionary
// is cut to its old length and the journal removed.  Until then a run that is
// cut short leaves the journal, and the next run restores and says it again.
void finish_recovery();

// Copies the dictionary's bytes into a new journal, makes it durable, and
// stamps the dictionary.  `most_inserted` bounds the bytes that the update's
// list can add.  On a failure before the stamp the journal is removed and the
// dictionary is untouched; after it, check_rewrite rolls back.  The number is
// left pending.
void begin_journal(Handle dictionary, std::string_view dictionary_name,
                   std::int64_t most_inserted);

// Makes the rewritten dictionary durable with `new_end` bytes of new
// contents, and removes the journal.  Once the final length is durable, a
// Ctrl-C no longer counts and a failure leaves what the next run needs to
// finish.  A failure is left pending.
void commit_journal(std::int64_t new_end);

// The error check of the rewrite: when an error is pending, the dictionary
// gets its old bytes back (interrupts ignored from here on), then the fatal
// stop.  If putting them back fails, the journal stays for the next run.
void check_rewrite(Location where = Location::current());

}  // namespace telvarn
