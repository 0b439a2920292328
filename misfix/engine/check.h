// The check of the documents: the word lists read once for the whole run,
// then, for each document in turn, the document read and the misspellings
// found with every place where they stand.  The lexicon for suggestions is built only when suggestions are
// wanted, and once.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "misfix/engine/document.h"
#include "misfix/engine/files.h"
#include "misfix/engine/run_options.h"
#include "misfix/suggest/suggest.h"

namespace misfix {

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

// The lists every document is checked against.  The further lists (the
// personal dictionary and each -p list) are merged into one sorted list in
// the suite's format, which is searched after the dictionary.
struct WordLists {
  std::string dictionary;
  std::string dictionary_path;  // the host path of the dictionary used
  std::string further;          // the further lists merged
  bool further_in_use = false;
  std::vector<std::string> further_paths;  // the host paths of the lists merged
  std::string personal_path;  // the personal dictionary's; empty when there is no home
  // The personal dictionary is the one in the user's data directory, a
  // private file (common/xdg.h), rather than one a setting names.
  bool personal_private = false;
  bool read = false;  // the lists are read at the first document read
  ListTrouble trouble;  // why they could not be, once tried
  Lexicon lexicon;
  bool lexicon_built = false;
};

struct DocumentCheck {
  Options options;  // options.source: the document of this check
  WordLists* lists = nullptr;
  ReadFile source;
  bool standard_input = false;  // the document is standard input
  Misspellings misspellings;
};

// Reads the lists that `options` name, once: the dictionary that they
// name or the search finds, the personal dictionary unless it is left out,
// and the -p lists.  What kept them from being read is returned, and kept
// in `lists.trouble`; a caller must not check against lists in trouble.
ListTrouble read_word_lists(const Options& options, WordLists& lists);

// The check of `options.source` against `lists`, which are read once, at
// the first document that can be read.  False when the document cannot be
// read, the trouble said on standard error (the run goes on with the next
// one), or when the lists cannot be (`lists.trouble`, for the caller to
// end the run on: no document could be checked as asked).
bool check_document(const Options& options, WordLists& lists, DocumentCheck& c);

// The check of `bytes`, a text held in memory (a line of the ispell pipe, a
// paragraph of an editor's document), against `lists`, read at the first
// check as check_document reads them; `c.source` holds the bytes, with no
// path.  The occurrences' offsets are bytes from the start of `bytes`.
// Lists in trouble find no misspelling.
void check_text(const Options& options, WordLists& lists, std::string bytes, DocumentCheck& c);

// The lexicon of the dictionaries for suggestions, with the rarity data
// beside the dictionary or else the one installed with the program: read
// from the index kept in the user's cache when that is the dictionary's and
// the data's as they are now, otherwise built and kept there for the next run
// (misfix/suggest/index.h); made at the first call.
void build_lexicon(DocumentCheck& c);

// The further lists with `words` taken in, as the checks of the documents
// still to come should see them.
void learn_words(WordLists& lists, const std::vector<std::string>& words);

}  // namespace misfix
