// misfix -a: the ispell pipe, the protocol that Emacs's ispell and flyspell
// and many mail and document programs drive.
//
// A banner line first; then, for each line of standard input, a result
// line for each word that is not plainly right and an empty line:
//
//   & WORD COUNT OFFSET: s1, s2, ...   misspelled, with suggestions
//   # WORD OFFSET                      misspelled, with none
//   *                                  right (in the verbose mode only)
//
// OFFSET counts the characters of the line as it came (a leading ^
// included), a UTF-8 character as one.  A line that starts with one of
// the pipe's command characters is a command and has no result:
//
//   ^TEXT   TEXT checked, whatever it starts with
//   *WORD   WORD taken into the personal dictionary (kept by #)
//   &WORD   the same, in lower case
//   @WORD   WORD accepted for this session
//   #       the words taken into the personal dictionary written to it
//   !  %    the terse mode (no * lines) and the verbose mode (the default)
//   +  -    the TeX mode, and back to the mode of the command line
//   ~NAME   the mode that the formatter or file type NAME is checked in
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "markup/markup.h"
#include "misfix/engine/run_options.h"

namespace misfix {

// The banner that the pipe starts with, which -v and -vv show alone.
std::string ispell_banner();

// The pipe, until standard input ends; returns the exit status.
int run_ispell_pipe(const Options& options);

// The markup mode that the ~NAME command names, or `current` for a name
// that names no markup (a character set, for instance).
std::optional<markup::Mode> mode_for_type(std::string_view name,
                                          std::optional<markup::Mode> current);

}  // namespace misfix
