// The personal dictionary: the user's own word list, found from every
// directory at $XDG_DATA_HOME/telvarn/PERSONAL.LIS (by default
// ~/.local/share/telvarn/PERSONAL.LIS), in the suite's list format (CR LF
// lines in byte order, a Ctrl-Z at the end), so that dictupdate and
// dictcheck work on it as on any word list.  Adding never removes: a word
// already there stays, and the file is rewritten in one safe step.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace misfix {

// The personal dictionary's host path, from the environment strings; empty
// when there is no home to keep it in.
std::string personal_dictionary_path(const std::vector<std::string>& environment);

// What became of words given to the personal dictionary.
struct Addition {
  std::size_t added = 0;  // how many were not there before
  std::string trouble;    // empty once they are in it; else what went wrong
  int error = 0;          // the failure's number, when it has one
};

// Adds `words` (folded, as misfix compares them) to the personal
// dictionary at `path`, making it and its directories when they are not
// there.  Any failure is told in the result, with the dictionary as it
// was: a program that must go on (the language server) says it and goes on.
Addition add_to_personal(const std::string& path, const std::vector<std::string>& words);

// The same, for a run that cannot go on without them: returns how many
// were not there before; any failure ends the run with the dictionary as
// it was.
std::size_t add_to_personal_dictionary(const std::string& path,
                                       const std::vector<std::string>& words);

// misfix --add: the words of the command line added; returns the exit
// status.
int add_words_named(const std::vector<std::string>& words);

}  // namespace misfix
