// The check of the documents: the word lists read once for the whole run,
// then, for each document in turn, the document read and the misspellings
// found with every place where they stand.  The lexicon for suggestions is built only when suggestions are
// wanted, and once.
#pragma once

#include <string>
#include <vector>

#include "misfix/document.h"
#include "misfix/files.h"
#include "misfix/options.h"
#include "misfix/suggest.h"

namespace misfix {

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
  bool read = false;  // the lists are read at the first document read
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

// The check of `options.source` against `lists`, which are read once, at
// the first document that can be read: the dictionary that `options` name
// or the search finds, the personal dictionary unless it is left out, and
// the -p lists.  A list that cannot be read ends the run (status 2): no
// document could be checked as asked.  False, with the trouble said on
// standard error, when the document cannot be read: the run goes on with
// the next one.
bool check_document(const Options& options, WordLists& lists, DocumentCheck& c);

// The check of `bytes`, a text held in memory (a line of the ispell pipe, a
// paragraph of an editor's document), against `lists`, read at the first
// check as check_document reads them; `c.source` holds the bytes, with no
// path.  The occurrences' offsets are bytes from the start of `bytes`.
void check_text(const Options& options, WordLists& lists, std::string bytes, DocumentCheck& c);

// The lexicon of the dictionaries for suggestions, with the rarity data
// beside the dictionary or else the one installed with the program: read
// from the index kept in the user's cache when that is the dictionary's and
// the data's as they are now, otherwise built and kept there for the next run
// (misfix/suggest_index.h); made at the first call.
void build_lexicon(DocumentCheck& c);

// The words of a word list as misfix compares them: one a line (LF or
// CR LF), up to a Ctrl-Z, each folded (misfix/words.h), empty lines passed
// over.
std::vector<std::string> list_words(const std::string& bytes);

// The further lists with `words` taken in, as the checks of the documents
// still to come should see them.
void learn_words(WordLists& lists, const std::vector<std::string>& words);

}  // namespace misfix
