// The report of -l and --json: every occurrence of a misspelling in
// document order, with its line, column and suggestions, as a line for
// editors' quickfix lists (FILE:LINE:COLUMN: WORD: s1, s2) or as a JSON
// object of its own line (JSON Lines); or, for -l with no document, each
// occurrence's word alone on its line.
#pragma once

#include "misfix/engine/check.h"

namespace misfix {

// Writes the report on standard output; returns the exit status: 0 when
// there is no misspelling, 1 when there are some (always 0 for the bare
// words).
int report(DocumentCheck& c);

}  // namespace misfix
