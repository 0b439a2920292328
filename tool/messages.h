// How the Linux tools speak and end: messages on standard error as
// "PROGRAM: TEXT", most of them "PROGRAM: FILE: REASON"; their output, and
// --help and --version, on standard output; and the exit statuses, in the
// manner of diff.  Memory running out is status 203, as everywhere in the
// suite, said on standard error like any other trouble.
#pragma once

#include <string>
#include <string_view>

#include "common/platform.h"

namespace telvarn {

// The exit statuses.
inline constexpr int kExitClean = 0;          // done, and nothing is left to report
inline constexpr int kExitSome = 1;           // done, and misspellings are left
inline constexpr int kExitTrouble = 2;        // a bad option, a file not read or not written, ...
inline constexpr int kExitInterrupted = 130;  // ended by Ctrl-C, as a shell reports SIGINT
inline constexpr int kExitNoMemory = kErrNoMemory;

// The run-time's start (start_program), with the name that the program's
// messages begin with, and memory running out reported on standard error.
void start_tool(std::string_view name, int argc, char** argv, char** envp);

// The name given to start_tool.
std::string_view tool_name();

// ---- messages ---------------------------------------------------------------

// "NAME: TEXT" and a line feed on standard error, written at once.  A
// message that cannot be written stops nothing.
void write_message(std::string_view text);

// "SUBJECT: REASON", the reason the host's own cause of the failure `error`.
std::string failure_text(std::string_view subject, int error);

[[noreturn]] void exit_in_trouble();

// ---- standard output --------------------------------------------------------

// Bytes for standard output, written out when its buffer fills and at the
// end.
void print(std::string_view text);

// Standard output written out.  A failure there is trouble: a reader that
// stopped reading (misfix -l | head) ends the run with no more said, any
// other failure is named.
void flush_standard_output();

// Standard output written out, then the exit with `status`.
[[noreturn]] void exit_after_output(int status);

// `text` on standard output and status 0: the answer to --help and
// --version.
[[noreturn]] void print_and_exit(std::string_view text);

// The end of a run whose standard output failed with `error`.
[[noreturn]] void standard_output_failed(int error);

}  // namespace telvarn
