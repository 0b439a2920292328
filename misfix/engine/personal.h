// The personal dictionary: the user's own word list, found from every
// directory at $XDG_DATA_HOME/telvarn/PERSONAL.LIS (by default
// ~/.local/share/telvarn/PERSONAL.LIS), in the suite's list format (CR LF
// lines in byte order, a Ctrl-Z at the end), so that dictupdate and
// dictcheck work on it as on any word list.  Adding never removes: a word
// already there stays, and the file is rewritten in one safe step.
//
// Words written after the Ctrl-Z, as `echo word >> PERSONAL.LIS` puts
// them, are words of it too: they count in every check, and the next add
// sorts them in.  A line there that is no word (personal_words) is never
// dropped: an add refuses to rewrite the file until it is put right.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace misfix {

// The longest word a list line holds, in bytes of its folded form: the
// checker's lines are no longer.
inline constexpr std::size_t kLongestStoredWord = 255;

// Why `word` may not go into the personal dictionary, as a message ("'W'
// is not a word"); empty when it may.  The one check of every way of
// adding (--add, the pipe's * and &, the review's a, the server's add): a
// word is one word (is_one_word: no blank, no control byte such as a
// Ctrl-Z, a NUL, a CR, an LF or an ESC), whose folded form a list line
// holds.
std::string word_refused(std::string_view word);

// The personal dictionary's host path, from the environment strings; empty
// when there is no home to keep it in.
std::string personal_dictionary_path(const std::vector<std::string>& environment);

// The words of a personal dictionary's bytes: its lines up to the Ctrl-Z,
// as list_words reads them, then every word written after it, one a line
// (a Ctrl-Z there ends a line too).  `foreign` counts the lines after it
// that are no word (word_refused).
struct PersonalWords {
  std::vector<std::string> words;  // folded, in the order they stand
  std::size_t foreign = 0;
};
PersonalWords personal_words(std::string_view bytes);

// What became of words given to the personal dictionary.
struct Addition {
  std::size_t added = 0;  // how many were not there before
  std::string trouble;    // empty once they are in it; else what went wrong
  int error = 0;          // the failure's number, when it has one
  bool word_refused = false;  // the trouble is a word that may not be stored
};

// Where the words go: the dictionary's host path, and whether it is the
// private file in the user's data directory, whose directory must be the
// user's alone and whose name is never followed (common/xdg.h), rather
// than a file a setting names.
struct PersonalPlace {
  std::string path;
  bool private_file = true;
};

// Adds `words` (folded, as misfix compares them) to the personal
// dictionary, making it and its directories when they are not there.
// Adds to one dictionary take turns (a lock on its directory); each reads
// the dictionary, merges and replaces it, and reads it again when another
// program changed it meanwhile.  Only a dictionary that does not exist is
// taken as empty.  Any failure is told in the result, with the dictionary
// as it was.
Addition add_to_personal(const PersonalPlace& place, const std::vector<std::string>& words);

}  // namespace misfix
