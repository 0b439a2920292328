// misfix: where each misspelling of a document is, what it should be, and a
// safe fix.
//
//   misfix [-l | --json | --fix FILE] [-n N] [-d DICTIONARY] source-file
//          [alternate-dictionary]
//
// Finds the misspellings exactly as the checker would (its scanner, word
// table, dictionary search and merge), then lists every occurrence with its
// line, column and suggestions (-l, or --json for JSON Lines), applies a fix
// list to the document in one safe rewrite and leaves the misspelling list
// holding the words kept (--fix), or, at a terminal, walks through the
// occurrences for the user to decide each one.  A Linux tool: messages on
// standard error, status 0 when no misspelling is left, 1 when some are, 2
// for trouble.
#include "common/runtime.h"
#include "common/textfile.h"
#include "misfix/check.h"
#include "misfix/fix.h"
#include "misfix/options.h"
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

}  // namespace

int main(int argc, char** argv, char** envp) {
  start_tool("misfix", argc, argv, envp);
  buffer_standard_output();
  Options options = read_options(argc, argv);
  DocumentCheck check = check_document(options);
  if (review_wanted(check)) exit_after_output(review_at_terminal(check));
  exit_after_output(options.mode == Mode::kFix ? apply_fix_list(check) : report(check));
}
