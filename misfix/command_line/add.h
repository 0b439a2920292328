// misfix --add WORD...: the words of the command line added to the
// personal dictionary (engine/personal.h).
#pragma once

#include <string>
#include <vector>

namespace misfix {

// Adds `words` and says how many were new; returns the exit status.  A word
// refused, or a failure, is said and ends the run with status 2, nothing
// added.
int add_words_named(const std::vector<std::string>& words);

}  // namespace misfix
