// misfix: where each misspelling of the documents is, what it should be,
// and a safe fix.
//
// The command line is options.h's.  Finds the misspellings of each
// document's prose (markup/ says which bytes are prose): its words as a
// person reads them in UTF-8 text, of any script and any length, folded and
// looked up whole in the dictionary, with the personal dictionary and the
// -p lists as further word lists.  For words of at most 16 ASCII letters
// they are the misspellings the checker would list; the checker cuts an
// accented or a longer word into pieces, misfix does not.  Then, for each
// document in turn, it lists every occurrence with its line, column and
// suggestions (-l, or --json for JSON Lines), applies a fix list to the
// document in one safe rewrite and leaves the misspelling list holding the
// words kept (--fix), or, at a terminal, walks through the occurrences for
// the user to decide each one.  For editors it answers the ispell pipe (-a)
// or serves as a language server (--lsp).  A Linux tool: messages on
// standard error, status 0 when no misspelling is left, 1 when some are, 2
// for trouble with any document (the others are still checked), 130 when
// interrupted.
#include <algorithm>

#include "common/runtime.h"
#include "common/textfile.h"
#include "misfix/command_line/add.h"
#include "misfix/command_line/fix.h"
#include "misfix/command_line/options.h"
#include "misfix/command_line/report.h"
#include "misfix/engine/check.h"
#include "misfix/engine/messages.h"
#include "misfix/engine/personal.h"
#include "misfix/engine/run_options.h"
#include "misfix/lsp/server.h"
#include "misfix/pipe/ispell_pipe.h"
#include "misfix/review/review.h"
#include "tool/messages.h"

using namespace telvarn;
using namespace misfix;

namespace {

// Standard output's buffer, static on purpose: it needs no allocation and
// outlives every function that writes.
unsigned char g_output_buffer[1 << 16];

// A large buffer for standard output, unless it is a device, which is
// written out at every write.
void buffer_standard_output() {
  if (std_out().device) return;
  std_out().buffer = g_output_buffer;
  std_out().size = sizeof g_output_buffer;
}

// The status of the run so far and of one more document: trouble over
// misspellings over none.
int worse(int a, int b) { return std::max(a, b); }

// Each document checked in turn against the lists read once; returns the
// status over them all.  Whether the run is the review is settled once the
// first document is read.
int check_each_document(const Options& options) {
  Session session;
  session.settings = session_settings(options);
  bool decided = false;
  bool review = false;
  int status = kExitClean;
  for (const std::string& source : options.sources) {
    Options one = options;
    one.source = source;
    DocumentCheck check;
    if (!check_document(one, session, check)) {
      if (check.interrupted) end_in_trouble("", kErrInterrupted);
      // No document could be checked as asked without its lists.
      if (any_trouble(session.trouble)) end_in_trouble(session.trouble.message, session.trouble.error);
      status = worse(status, kExitTrouble);
      continue;
    }
    if (!decided) review = review_wanted(options);
    decided = true;
    bool quit = false;
    if (review) status = worse(status, review_at_terminal(check, &quit));
    else if (options.run == RunKind::kFix) status = worse(status, apply_fix_list(check));
    else status = worse(status, report(check));
    if (quit) break;
  }
  return status;
}

}  // namespace

int main(int argc, char** argv, char** envp) {
  start_tool("misfix", argc, argv, envp);
  buffer_standard_output();
  Options options = read_options(argc, argv);
  if (options.banner_only) print_and_exit(ispell_banner());
  if (options.adding) exit_after_output(add_words_named(options.words));
  if (options.run == RunKind::kPipe) exit_after_output(run_ispell_pipe(options));
  if (options.run == RunKind::kServer) exit_after_output(run_language_server(options));
  exit_after_output(check_each_document(options));
}
