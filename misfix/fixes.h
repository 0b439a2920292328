// Corrections: the fix list the user writes, the document with its
// misspellings replaced, and the misspelling list of the words kept.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "misfix/document.h"

namespace misfix {

// One line of a fix list: "WRONG RIGHT" replaces every occurrence of WRONG,
// "WRONG" alone keeps it (the word is right).  WRONG is held as the
// checker's word: folded to lower case, its first 16 characters.
struct Fix {
  std::string wrong;
  std::string right;  // empty: keep
  std::size_t line = 0;
};

// Reads a fix list: a line ends at LF, CR or CR LF; blanks and TABs
// separate its fields; empty lines and lines starting with "#" are passed
// over.  Returns false, with the line and what is wrong with it, for a line
// of more than two fields or a WRONG that is not a word.
bool parse_fixes(const std::string& text, std::vector<Fix>& fixes, std::size_t* bad_line,
                 std::string* why);

// What becomes of each misspelled word, by index: its replacement, or
// empty to leave it.
struct Decisions {
  std::vector<std::string> replacement;
  std::vector<bool> kept;
};

// The document with every occurrence of a replaced word written over by its
// replacement in the occurrence's case pattern; every other byte as it was.
std::string apply_replacements(const std::string& document, const Misspellings& m,
                               const Decisions& d);

// A misspelling list of `words` (in byte order): each followed by CR LF,
// then one Ctrl-Z.
std::string misspelling_list(const std::vector<std::string>& words);

}  // namespace misfix
