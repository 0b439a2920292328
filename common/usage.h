// The two requests each console program (telvarn, dictupdate, dictcheck)
// answers before anything else: "--help" and "--version" as the first
// argument.  Any other first argument keeps its meaning.
#pragma once

#include <span>
#include <string_view>

namespace telvarn {

// When argument 1 is "--help", writes `help` (one line each) to standard
// output; when it is "--version", writes the program's name and the suite's
// version.  Either way the run then halts with status 0.  Otherwise it does
// nothing.
void answer_help_or_version(std::string_view program, std::span<const std::string_view> help);

}  // namespace telvarn
