#include "misfix/engine/check.h"

#include "common/platform.h"
#include "common/runtime.h"
#include "misfix/engine/messages.h"
#include "tool/messages.h"

namespace misfix {

using namespace telvarn;

namespace {

// The document, from its file or from standard input.  False, said, when it
// cannot be read or cannot be what the run asks of it.
bool read_source(DocumentCheck& c) {
  const std::string& name = c.options.source;
  c.standard_input = name == kStandardInput;
  bool refused = false;
  int e = c.standard_input ? read_standard_input(c.source) : read_document(name, c.source, &refused);
  c.interrupted = e == kErrInterrupted;
  if (c.interrupted) return false;
  if (e != 0) {
    warn(failure_text(name, e));
    return false;
  }
  if (refused) {
    warn(name + ": not a regular file");
    return false;
  }
  if (c.options.run == RunKind::kFix && !c.standard_input && !c.source.state.regular) {
    warn(name + ": not a regular file");
    return false;
  }
  return true;
}

// The document as its words are looked for: its prose as it stands, every
// other byte a blank but the line ends, so that lines, columns and offsets
// stay the document's.  --mode names the mode, or the file's name does.
std::string prose_of(const DocumentCheck& c) {
  const SessionSettings& settings = c.session->settings;
  markup::Mode mode = settings.markup ? *settings.markup
                      : c.standard_input ? markup::Mode::kText
                                         : markup::mode_for_name(c.options.source);
  return markup::mask_skipped(c.source.bytes, markup::prose_ranges(c.source.bytes, mode));
}

}  // namespace

bool check_document(const Options& options, Session& session, DocumentCheck& c) {
  c.options = options;
  c.session = &session;
  if (!read_source(c)) return false;
  if (any_trouble(read_lists_once(session))) return false;
  check_prose(session, prose_of(c), c.misspellings);
  return true;
}

}  // namespace misfix
