// misfix --lsp: a language server, JSON-RPC 2.0 over standard input and
// output in Content-Length frames, as the Language Server Protocol 3.17
// has it.
//
// Each open document gets a diagnostic per misspelled occurrence; its code
// actions replace the word with a suggestion, add it to the personal
// dictionary (misfix.addWord) or accept it for the session
// (misfix.ignoreWord).  An edit is checked again with the lines it touched
// and their paragraph only, once every message already sent has been
// taken, so that a burst of edits is checked once.
//
// Bad input never ends the server: a request gets an error response, a
// notification a note in the client's log, and word lists that a setting
// names and that cannot be read are said with window/showMessage, the old
// ones kept in use.  It ends at `exit`, at the end of standard input, and
// when reading its standard input or writing its standard output fails;
// apart from these, only the lists of the command line that cannot be read
// at its start, a signal, or memory running out end it.
#pragma once

#include "misfix/engine/run_options.h"

namespace misfix {

// The server, until `exit` or the end of standard input; returns the exit
// status: 0 when `shutdown` came before either, 1 otherwise.
int run_language_server(const Options& options);

}  // namespace misfix
