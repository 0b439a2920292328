// A spelling session: what every front end (the command line, the review,
// the pipe, the server) drives, and knows no front end.  It holds the word
// lists (the dictionary, behind its face, and the further lists merged),
// the lexicon for suggestions made at the first need, the suggestions
// already given, and the words learnt to be written to the personal
// dictionary.  Its settings are its own, which the command line's options
// and the server's settings both produce.  Every failure is a value for the
// front end to say as it says things: nothing here ends the run.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "markup/markup.h"
#include "misfix/engine/dictionary.h"
#include "misfix/engine/document.h"
#include "misfix/engine/personal.h"
#include "misfix/engine/run_options.h"
#include "misfix/suggest/suggest.h"

namespace misfix {

// What a session checks against, and how.
struct SessionSettings {
  std::string dictionary;               // its name; empty: the search
  std::vector<std::string> word_lists;  // further word lists, in the order named
  // A word list that is not there is taken as empty: editors name their
  // personal dictionary as a word list before it is first written.
  bool absent_lists_empty = false;
  bool no_personal = false;    // the personal dictionary left out
  std::string personal_file;   // the personal dictionary's host path; empty: the usual place
  // How a text is read; none: as plain text (a document of the command
  // line's is read by its name).
  std::optional<markup::Mode> markup;
  std::size_t suggestions = kDefaultSuggestions;  // at most this many a word
};

// The settings that the command line's options give.
SessionSettings session_settings(const Options& options);

// What kept the word lists from being read: the list and why, said as
// "NAME: reason" (or, for a search that found nothing, what was looked
// for), with the failure's number when it has one; no message, no trouble.
// An interrupt is error kErrInterrupted with no message.
struct ListTrouble {
  std::string path;
  std::string message;
  int error = 0;
};

inline bool any_trouble(const ListTrouble& t) { return !t.message.empty() || t.error != 0; }

// The lists every text is checked against.  The further lists (the
// personal dictionary and each further word list) are merged into one
// sorted list, which is searched after the dictionary.
struct WordLists {
  std::unique_ptr<Dictionary> dictionary;
  std::string dictionary_path;  // the host path of the dictionary used
  std::optional<SortedList> further;       // the further lists merged; none when none is read
  std::vector<std::string> further_paths;  // the host paths of the lists merged
  std::string personal_path;  // the personal dictionary's; empty when there is none
  // The personal dictionary is the one in the user's data directory, a
  // private file (common/xdg.h), rather than one a setting names.
  bool personal_private = false;
};

// The further lists merged, or null when none was read.
inline const Dictionary* further_lists(const WordLists& lists) {
  return lists.further ? &*lists.further : nullptr;
}

// Reads the lists that `settings` name: the dictionary that they name or
// the search finds, the personal dictionary unless it is left out, and the
// further word lists.
ListTrouble read_word_lists(const SessionSettings& settings, WordLists& lists);

struct Session {
  SessionSettings settings;
  WordLists lists;
  bool opened = false;  // the lists are read (or were tried: `trouble`)
  ListTrouble trouble;
  Lexicon lexicon;
  bool lexicon_built = false;
  // The suggestions for each word already asked about, in the dictionaries'
  // case: a text repeats its misspellings.
  std::unordered_map<std::string, Suggestions> suggested;
  // Words taken as right that go to the personal dictionary at the next
  // save_learnt, in the order learnt.
  std::vector<std::string> learnt;
};

// The session over the lists that `settings` name, read now.  When they
// cannot be, the trouble is returned and the session stays as it was, its
// lists and settings the old ones, if it had any.
ListTrouble open_session(Session& s, const SessionSettings& settings);

// The session's lists, read from its settings at the first call; the
// trouble that kept them from being read, once tried.
ListTrouble read_lists_once(Session& s);

// The misspellings of `prose` (a text whose bytes that are not prose are
// blanks already, markup/), against the session's lists; none when they
// could not be read.
void check_prose(const Session& s, const std::string& prose, Misspellings& m);

// The misspellings of `text`, read in the settings' markup (plain text when
// none); the lists are read at the first check.  The occurrences' offsets
// are bytes from the start of `text`.
void check_text(Session& s, const std::string& text, Misspellings& m);

// The lexicon for suggestions, with the rarity data beside the dictionary
// or else the one installed with the program: read from the index kept in
// the user's cache when that is the dictionary's and the data's as they
// are now, otherwise built and kept there for the next run
// (misfix/suggest/index.h); made at the first call.  An index that cannot
// be kept is said on standard error, and the run goes on without it.
const Lexicon& session_lexicon(Session& s);

// The suggestions for `word` (folded), at most the settings' count: worked
// out at the first ask, the same list after.
const Suggestions& suggestions_for(Session& s, const std::string& word);

// The suggestions for each of `words`, worked out together on every core;
// kept for suggestions_for as well when `keep`.
std::vector<Suggestions> suggestions_for_all(Session& s, const std::vector<std::string>& words,
                                             bool keep);

// The count of suggestions a word gets from now on.
void set_suggestion_count(Session& s, std::size_t count);

// `words` (folded) taken as right for the rest of the session, and written
// to the personal dictionary at the next save_learnt.
void learn(Session& s, const std::vector<std::string>& words);

// `words` (folded) taken as right for the rest of the session alone.
void ignore(Session& s, const std::vector<std::string>& words);

// Whether the session has a personal dictionary to write words to.
bool has_personal(const Session& s);

// `words` (folded) written to the personal dictionary now and taken as
// right; what became of them.  With no personal dictionary, trouble.
Addition add_to_personal(Session& s, const std::vector<std::string>& words);

// The words learnt since the last save written to the personal dictionary,
// unless there is none (then they stay learnt for the session alone).
Addition save_learnt(Session& s);

}  // namespace misfix
