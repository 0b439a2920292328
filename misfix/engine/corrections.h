// Corrections: the fix list the user writes, the document with its
// misspellings replaced, and the misspelling list of the words kept.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "misfix/engine/document.h"

namespace misfix {

// One line of a fix list: "WRONG RIGHT" replaces every occurrence of WRONG
// (RIGHT may be several words), "WRONG" alone keeps it (the word is right).
// WRONG is one word of misfix's (unicode/words.h), of any length, held
// folded.
struct Fix {
  std::string wrong;
  std::string right;  // empty: keep
  std::size_t line = 0;
};

// Reads a fix list: a line ends at LF, CR or CR LF; its first field, up to
// a blank or a TAB, is WRONG, and the rest of the line is RIGHT, blanks
// inside it kept ("alot a lot") and those around it dropped; empty lines and
// lines starting with "#" are passed over, and a line starting with a Ctrl-Z
// ends the list.  Returns false, with the line and
// what is wrong with it, for a WRONG that is not a word, or a RIGHT that
// holds a control byte (which no document should get from a fix, and which
// a Ctrl-Z, ending the text there, would cut short).
bool parse_fixes(const std::string& text, std::vector<Fix>& fixes, std::size_t* bad_line,
                 std::string* why);

// What becomes of each misspelled word, by index: its replacement, or
// empty to leave it.
struct Decisions {
  std::vector<std::string> replacement;
  std::vector<bool> kept;
  std::vector<std::size_t> line;  // of the fix list that decides it; 0: none
};

// For each of `replacements`, its words, folded, that neither the
// dictionary nor the alternate dictionary (null when none) holds, each once,
// in their order: what misfix will report once it stands in the document.
// A hyphen split is two words; a long word is one.  Returns 0.
int words_not_held(const std::vector<std::string>& replacements, const Dictionary& dictionary,
                   const Dictionary* alternate, std::vector<std::vector<std::string>>& not_held);

// The document with every occurrence of a replaced word written over by its
// replacement in the occurrence's case pattern; every other byte as it was.
std::string apply_replacements(const std::string& document, const Misspellings& m,
                               const Decisions& d);

// The bytes of a word list in the suite's format, `words` (in byte order)
// each followed by CR LF, then one Ctrl-Z: a misspelling list, the personal
// dictionary, or the -p lists merged into one.
std::string word_list_bytes(const std::vector<std::string>& words);

}  // namespace misfix
