// The review at a terminal as a run of misfix: with none of -l, --json and
// --fix named, and standard input and output a terminal, the occurrences are
// walked through one screen each (session.h); on "x" the document is
// rewritten with the replacements chosen, exactly as a fix list is applied,
// and the misspelling list then holds the words kept (save.h).
#pragma once

#include "misfix/engine/check.h"

namespace misfix {

// True when the run is the review: no mode named, standard input and
// output a terminal, and no document read from standard input.  With no
// mode named otherwise the run lists the misspellings as -l does, and says
// so.
bool review_wanted(const Options& options);

// The review of one document, then the save it ends with; returns the exit
// status: 0 when every occurrence was replaced, kept or added and every
// replacement is in the dictionaries, 1 otherwise (or when the user quit,
// which *quit then says: the documents after it are not reviewed).  The
// words added go into the personal dictionary and count for the documents
// still to come.  Ctrl-C ends the run with status 130, nothing written.
int review_at_terminal(DocumentCheck& c, bool* quit);

}  // namespace misfix
