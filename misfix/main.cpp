// misfix: where each misspelling of the documents is, what it should be,
// and a safe fix.
//
//   misfix [-l | --json | --fix FIXES] [-n N] [-d DICTIONARY] [-p LIST]...
//          [--no-personal] [--mode=MODE] FILE...
//   misfix --add WORD...
//
// Finds the misspellings of each document's prose (markup/ says which
// bytes are prose) exactly as the checker would (its scanner, word table,
// dictionary search and merge), with the personal dictionary and
// the -p lists as further word lists, then, for each document in turn,
// lists every occurrence with its line, column and suggestions (-l, or
// --json for JSON Lines), applies a fix list to the document in one safe
// rewrite and leaves the misspelling list holding the words kept (--fix),
// or, at a terminal, walks through the occurrences for the user to decide
// each one.  A Linux tool: messages on standard error, status 0 when no
// misspelling is left, 1 when some are, 2 for trouble with any document
// (the others are still checked), 130 when interrupted.
#include <algorithm>

#include "common/runtime.h"
#include "common/textfile.h"
#include "misfix/check.h"
#include "misfix/fix.h"
#include "misfix/ispell_pipe.h"
#include "misfix/lsp_server.h"
#include "misfix/messages.h"
#include "misfix/options.h"
#include "misfix/personal.h"
#include "misfix/report.h"
#include "misfix/review.h"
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
  WordLists lists;
  bool decided = false;
  bool review = false;
  int status = kExitClean;
  for (const std::string& source : options.sources) {
    Options one = options;
    one.source = source;
    DocumentCheck check;
    if (!check_document(one, lists, check)) {
      // No document could be checked as asked without its lists.
      if (any_trouble(lists.trouble)) end_in_trouble(lists.trouble.message, lists.trouble.error);
      status = worse(status, kExitTrouble);
      continue;
    }
    if (!decided) review = review_wanted(options);
    decided = true;
    bool quit = false;
    if (review) status = worse(status, review_at_terminal(check, &quit));
    else if (options.mode == Mode::kFix) status = worse(status, apply_fix_list(check));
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
  if (options.mode == Mode::kPipe) exit_after_output(run_ispell_pipe(options));
  if (options.mode == Mode::kServer) exit_after_output(run_language_server(options));
  exit_after_output(check_each_document(options));
}
