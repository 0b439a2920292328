// The check of the documents named on the command line: the session's
// lists read once for the whole run, then, for each document in turn, the
// document read and the misspellings found with every place where they
// stand.
#pragma once

#include <string>

#include "misfix/engine/document.h"
#include "misfix/engine/files.h"
#include "misfix/engine/run_options.h"
#include "misfix/engine/session.h"

namespace misfix {

struct DocumentCheck {
  Options options;  // options.source: the document of this check
  Session* session = nullptr;
  ReadFile source;
  bool standard_input = false;  // the document is standard input
  bool interrupted = false;     // its read was cut short by a Ctrl-C
  Misspellings misspellings;
};

// The check of `options.source` against the session's lists, which are
// read once, at the first document that can be read.  False when the
// document cannot be read, the trouble said on standard error (the run
// goes on with the next one), or when the lists cannot be
// (`session.trouble`, for the caller to end the run on: no document could
// be checked as asked), or when the read is interrupted (`c.interrupted`,
// for the caller to end the run as a Ctrl-C does).  The document is read in the session's markup, or
// else by its name's extension (standard input as text).
bool check_document(const Options& options, Session& session, DocumentCheck& c);

}  // namespace misfix
