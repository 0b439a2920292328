// The misspelling merge: walks the table's words in byte order in step with
// the sorted dictionary file and, for words missing there, the alternate
// dictionary, and writes each word found in neither to the misspelling list.
//
// Both lists are read forward once, a line at a time and at most 16 bytes of
// each line, and never rewound; a further line is read only while the word
// looked up is greater than the line read before it.
#pragma once

#include <cstdint>

#include "checker/wordtable.h"
#include "common/textfile.h"

namespace telvarn {

// Writes "CHECKING SPELLING", fills the misspelling list and ends it with a
// Ctrl-Z, and closes the dictionary, the list and the alternate dictionary
// (null when none is in use).  Returns the number of words written.
std::int64_t merge_misspellings(const WordTable& table, TextFile& dictionary,
                                TextFile* alternate, TextFile& misspellings);

}  // namespace telvarn
