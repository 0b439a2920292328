// The check of one document, as the checker would make it: what the command
// line asked, the document and the dictionaries read, and the misspellings
// found with every place where they stand.  The lexicon for suggestions is
// built only when suggestions are wanted.
#pragma once

#include <string>

#include "misfix/document.h"
#include "misfix/files.h"
#include "misfix/options.h"
#include "misfix/suggest.h"

namespace misfix {

struct DocumentCheck {
  Options options;
  ReadFile source;
  std::string dictionary;
  std::string dictionary_path;  // the host path of the dictionary used
  std::string alternate;
  bool alternate_in_use = false;
  Misspellings misspellings;
  Lexicon lexicon;
};

// Reads the document and the dictionaries that `options` name, and finds the
// misspellings.  A file that cannot be read ends the run (status 2), except
// an alternate dictionary, which is then passed over with a warning, as the
// checker does.
DocumentCheck check_document(const Options& options);

// The lexicon of the dictionaries for suggestions, with the rarity data that
// the search's dictionary may have beside it.
void build_lexicon(DocumentCheck& c);

}  // namespace misfix
