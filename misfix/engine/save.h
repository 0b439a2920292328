// The corrections written, for --fix and for the review's "x" alike: the
// document rewritten in one safe step (common/replace.h) and the misspelling
// list left holding the kept words, ready for dictupdate.  Whatever can be
// refused or can run out of memory is done before the first byte is
// written.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "common/replace.h"
#include "misfix/engine/check.h"
#include "misfix/engine/messages.h"

namespace misfix {

// As the checker does, the list is never a file that the run reads: a list
// name that comes to the document, the fix list or a dictionary is trouble
// before anything is written, and before the review starts.
Trouble list_over_an_input(const DocumentCheck& c);

// A warning, in `warnings`, for each of `replacements` that the
// dictionaries do not hold, as the checker will read it in the document,
// named with where it comes from (`where` of each).
Trouble replacements_not_held(const DocumentCheck& c, const std::vector<std::string>& replacements,
                              const std::vector<std::string>& where,
                              std::vector<std::string>& warnings);

// Replaces the document with `corrected`, unless it changed since it was
// read; any failure is told, with the document as it was.
Trouble rewrite_document(const DocumentCheck& c, const std::string& corrected);

// Writes the misspelling list, named as the checker names it, holding
// `kept` in the suite's list format; its name in `name`.  Any failure is
// told, with the list as it was.
Trouble rewrite_list(const DocumentCheck& c, const std::vector<std::string>& kept,
                     std::string& name);

// "a, b, c".
std::string listed(const std::vector<std::string>& words);

}  // namespace misfix
