// The rollback journal: the dictionary's old bytes, kept beside it while it
// is rewritten in place, so that after any end of a run the dictionary holds
// either its old bytes or its complete new contents.
//
// The journal is the file named like the dictionary's host path with ".JNL"
// added (TELVARN.LIS -> TELVARN.LIS.JNL): the old bytes, then a trailer of
// the mark "TVJNL001", the old length and a checksum of the old bytes (each
// 8 bytes, little-endian).  It is complete when the trailer is there, the
// length matches and the checksum holds; anything else is a journal whose
// writing was cut short, before the dictionary was touched.
//
// The cycle of a run:
//   1. recover_journal, right after the dictionary is opened (and locked):
//      a complete journal left by a run that was killed is put back.
//   2. begin_journal, before the first overwrite: the old bytes are copied
//      and made durable, the journal's directory entry too.
//   3. The rewrite, with check_rewrite as its error check: on an error it
//      puts the old bytes back and removes the journal, then stops the run.
//   4. commit_journal: the dictionary is made durable, the journal removed.
#pragma once

#include <string>
#include <string_view>

#include "common/platform.h"
#include "common/textfile.h"

namespace telvarn {

std::string journal_path(std::string_view dictionary_name);

// Restores the dictionary from a complete journal and removes the journal;
// removes an incomplete one.  True when the dictionary was restored.
// Failures are left pending.
bool recover_journal(Handle dictionary, std::string_view dictionary_name);

// Copies the dictionary's bytes into a new journal and makes it durable.  On
// a failure the partial journal is removed, the dictionary is untouched, and
// the number is left pending.
void begin_journal(Handle dictionary, std::string_view dictionary_name);

// Makes the rewritten dictionary durable and removes the journal.  A failure
// is left pending; check_rewrite then rolls back if the journal is still
// there.
void commit_journal();

// The error check of the rewrite: when an error is pending, the dictionary
// gets its old bytes back (interrupts ignored from here on), then the fatal
// stop.  If putting them back fails, the journal stays for the next run.
void check_rewrite(Location where = Location::current());

}  // namespace telvarn
