// --fix: a fix list applied to the document.  Each line "WRONG RIGHT"
// replaces every occurrence of WRONG, in its case pattern; "WRONG" alone
// keeps it.  The document is rewritten once, the misspelling list left
// holding the kept words, and what the list leaves undecided is named.
#pragma once

#include "misfix/engine/check.h"

namespace misfix {

// Applies the fix list of the options; returns the exit status: 0 when no
// misspelling is left and every replacement is in the dictionaries, 1
// otherwise.
int apply_fix_list(DocumentCheck& c);

}  // namespace misfix
