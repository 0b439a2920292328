// misfix's command line:
//
//   misfix [-l | --json | --fix FILE] [-n N] [-d DICTIONARY] source-file
//          [alternate-dictionary]
//
// read under the Linux tools' rules (tool/options.h), long options by their
// whole names only.
#pragma once

#include <cstddef>
#include <string>

namespace misfix {

inline constexpr std::size_t kDefaultSuggestions = 5;
inline constexpr std::size_t kMostSuggestions = 100;

enum class Mode { kList, kJson, kFix };

struct Options {
  Mode mode = Mode::kList;
  bool mode_given = false;  // -l, --json or --fix named; otherwise the review at a terminal
  std::size_t suggestions = kDefaultSuggestions;
  std::string dictionary;  // empty: the search
  bool dictionary_given = false;
  std::string fixes;
  std::string source;
  std::string alternate;
  bool alternate_given = false;
};

// The options of the command line.  --help and --version are answered here;
// a bad command line ends the run with what is wrong with it and the usage
// (status 2).
Options read_options(int argc, char** argv);

}  // namespace misfix
