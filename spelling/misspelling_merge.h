// The misspelling merge: walks the table's words in byte order in step with
// the sorted dictionary file and, for words missing there, the alternate
// dictionary, and writes each word found in neither to the misspelling list.
//
// Both lists are read forward once, a line at a time and at most 16 bytes of
// each line, and never rewound; a further line is read only while the word
// looked up is greater than the line read before it.
#pragma once

#include <cstdint>
#include <string_view>

#include "common/textfile.h"
#include "spelling/wordtable.h"

namespace telvarn {

// The two lists as the merge walks them: the line of each read last (its
// first 16 bytes), empty at the start.  The alternate dictionary is null
// when none is in use; its line then stays empty.
struct ListWalk {
  TextFile* dictionary = nullptr;
  TextFile* alternate = nullptr;
  FixedString<16> dictionary_word;
  FixedString<16> alternate_word;
};

// True when `word` is in the dictionary or, failing that, in the alternate
// dictionary.  The words asked must come in ascending byte order: each list
// is read forward only as far as the word, and never rewound.
bool known_word(ListWalk& walk, std::string_view word);

// Writes "CHECKING SPELLING", fills the misspelling list and ends it with a
// Ctrl-Z, and closes the dictionary, the list and the alternate dictionary
// (null when none is in use).  Returns the number of words written.
std::int64_t merge_misspellings(const WordTable& table, TextFile& dictionary,
                                TextFile* alternate, TextFile& misspellings);

}  // namespace telvarn
