// The rollback journal: the dictionary's old bytes, kept beside it while it
// is rewritten in place, so that after any end of a run the dictionary holds
// either its old bytes or its complete new contents.  This is its protocol;
// its bytes on disk are in updater/journal_format.h.
//
// The journal belongs to a file, not to a name.  It lies in the directory
// that really holds the dictionary (symbolic links followed) and is named
// after the file's device and inode, so that every name of the file in that
// directory finds it and the name never grows with the dictionary's.  It
// holds a header naming the dictionary, with the commit record, the old
// bytes, and a trailer with their checksum.  The commit record is the final
// length (0 until the new contents are durable) and its checksum, so that
// every field recovery acts on is under a checksum.  The journal is made
// with its header naming the dictionary, durable before the journal has a
// name at all: a file at the journal's name without that header is never
// one of ours.  Journals of the earlier formats are still put right, as far
// as they can be checked.
//
// The stamp (common/stamp.h).  Once the journal is durable, and before the
// first overwrite, the dictionary is lengthened to the stamp length and its
// last block names the journal: a run through a name of the file in another
// directory (a hard link) finds the journal from there, but only at the
// journal's name in a directory that holds the dictionary; any other path
// is damage, never an instruction.  A dictionary of that length is one in
// the middle of this rewrite; a dictionary of any other length is not (the
// rewrite had not begun, or it is done, or the file was replaced), and the
// journal's old bytes are never put over it.  At the end the dictionary is
// cut to its final length: the longer of its old length and its new
// contents, so that old bytes past the new contents stay as they always
// have.
//
// The states of a dictionary and its journal, the step that moves each on,
// and the rule of recovery (numbered in journal.cpp) by which a run that
// starts in it acts:
//
//   no journal         the old bytes                  1: goes on
//      |  begin_journal: the journal made at its name with its header,
//      v  then the old bytes and the trailer, all durable
//   journal written    the old bytes                  5 while incomplete, then 13
//      |  begin_journal: the stamp                    (14: the lengthening torn)
//      v
//   stamped            the rewrite under way          12: puts the old bytes back
//      |  commit_journal: the new contents durable, then the commit record
//      v
//   committed          the new contents, stamped      8: cuts, removes the journal
//      |  commit_journal: the cut to the final length
//      v
//   cut                the new contents               9: removes the journal
//      |  commit_journal: the journal removed
//      v
//   removed            the new contents               1: goes on
//
// A rollback (an error in the rewrite, or a restore at the start of a run)
// leaves "stamped" the other way: the commit record cleared, the old bytes
// put back (still stamped: 12 again), the dictionary cut to its old length
// (13), the journal removed (1).
//
// What is ours.  Recovery removes, cuts or restores from nothing but a
// journal it can prove its own; anything else is left as it is, with one
// line (the tests in tests/updater/journal_trust_test.cpp hold each rule):
//   a. a regular file of the running user, reached through the directory
//      that holds the dictionary, never through a symbolic link, opened so
//      that a FIFO cannot make the run wait (JournalsName);
//   b. at the journal's name, with the header naming the dictionary, which
//      is durable before the journal has a name (JournalsHeader);
//   c. every field acted on under a checksum that holds (JournalsFields);
//   d. the stamp's path followed only to the journal's own name in a
//      directory that holds the dictionary (ForgedStamp);
//   e. a stamped dictionary without its journal is not updated over
//      (StampedDictionary);
//   f. once the commit record is durable, the run is a success, whatever
//      its tidying meets (AfterTheCommit).
//
// The cycle of a run:
//   1. recover_journal, right after the dictionary is opened (and locked):
//      a journal left by a run that was cut short is put back or finished.
//   2. begin_journal, before the first overwrite: the old bytes are copied
//      and made durable with the journal's directory entry, then the stamp.
//   3. The rewrite, with roll_back_and_stop_on_error as its error check: on
//      an error it puts the old bytes back and removes the journal, then
//      stops the run.
//   4. commit_journal: the new contents are made durable, the commit record
//      written and made durable (from here on the run is a success), the
//      dictionary cut to the final length, the journal removed.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "common/platform.h"
#include "common/textfile.h"

namespace telvarn {

// What the start of a run found.
enum class Recovery {
  kNothing,   // no journal, or one that needed no word: the update goes on
  kRestored,  // the old bytes are back; say so, then finish_recovery
  kForeign,   // something at the journal's name that is not its journal: left alone
  kDamaged,   // the dictionary was being rewritten and its journal is damaged
  kMissing,   // the dictionary was being rewritten and its journal is not there
};

// Looks for the journal of the dictionary open as `dictionary`, and acts on
// it; `journal_path` gets the path the run's lines name.  Failures are left
// pending.
Recovery recover_journal(Handle dictionary, std::string_view dictionary_name,
                         std::string* journal_path);

// After kRestored, once the line that says so is written out: the dictionary
// is cut to its old length and the journal removed.  Until then a run that is
// cut short leaves the journal, and the next run restores and says it again.
void finish_recovery();

// Copies the dictionary's bytes into a new journal, makes it durable, and
// stamps the dictionary.  `most_inserted` bounds the bytes that the update's
// list can add; `journal_path` gets the journal's path.  On a failure before
// the stamp the journal is removed and the dictionary is untouched; after it,
// roll_back_and_stop_on_error rolls back.  The number is left pending.
void begin_journal(Handle dictionary, std::string_view dictionary_name,
                   std::int64_t most_inserted, std::string* journal_path);

// How a commit ended, once the commit record was durable.
enum class Commit {
  kDone,         // the dictionary is cut to its final length, the journal gone
  kJournalKept,  // the cut or the removal failed: the next run finishes them
};

// Makes the rewritten dictionary durable with `new_end` bytes of new
// contents, and removes the journal.  A failure before the commit record is
// durable is left pending, and roll_back_and_stop_on_error rolls back.
// From the record on, a Ctrl-C no longer counts and nothing that fails
// undoes the run: what is left is the next run's to finish.
Commit commit_journal(std::int64_t new_end);

// The error check of the rewrite: when an error is pending, the dictionary
// gets its old bytes back (interrupts ignored from here on), then the fatal
// stop.  If putting them back fails, the journal stays for the next run.
void roll_back_and_stop_on_error(Location where = Location::current());

}  // namespace telvarn
