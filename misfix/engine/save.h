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

namespace misfix {

// As the checker does, the list is never a file that the run reads: a list
// name that comes to the document, the fix list or a dictionary ends the
// run before anything is written, and before the review starts.
void refuse_list_over_an_input(const DocumentCheck& c);

// A warning for each of `replacements` that the dictionaries do not hold,
// as the checker will read it in the document, named with where it comes
// from (`where` of each).
std::vector<std::string> replacements_not_held(const DocumentCheck& c,
                                               const std::vector<std::string>& replacements,
                                               const std::vector<std::string>& where);

// Replaces the document with `corrected`, unless it changed since it was
// read; any failure ends the run with the document as it was.
void rewrite_document(const DocumentCheck& c, const std::string& corrected);

// Writes the misspelling list, named as the checker names it, holding
// `kept` in the suite's list format; returns its name.  Any failure ends the
// run with the list as it was.
std::string rewrite_list(const DocumentCheck& c, const std::vector<std::string>& kept);

// Ends the run when the rewrite of `name` did not put its new bytes in
// place for good; `kept` says what is left as it was.
void end_unless_in_place(const telvarn::Replacement& w, const std::string& name,
                         std::string_view kept);

// "a, b, c".
std::string listed(const std::vector<std::string>& words);

}  // namespace misfix
