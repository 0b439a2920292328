// What a run of misfix is asked to do: the options that the command line
// gives (command_line/options.h) and the language server's settings change,
// as every front end hands them to the engine.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "markup/markup.h"

namespace misfix {

inline constexpr std::size_t kDefaultSuggestions = 5;
inline constexpr std::size_t kMostSuggestions = 100;

// What a run does: lists (-l), JSON Lines (--json), a fix (--fix), the
// ispell pipe (-a) or the language server (--lsp).
enum class RunKind { kList, kJson, kFix, kPipe, kServer };

// The name of standard input among the documents.
inline constexpr std::string_view kStandardInput = "-";

struct Options {
  RunKind run = RunKind::kList;
  bool run_given = false;  // -l, --json or --fix named; otherwise the review at a terminal
  // -l with no document, standard input not a terminal: standard input's
  // misspelled words, bare, one a line, each occurrence in turn, status 0
  // whether or not there are any (the list that editors read).
  bool bare_words = false;
  std::size_t suggestions = kDefaultSuggestions;
  std::string dictionary;  // empty: the search
  bool dictionary_given = false;
  std::string fixes;
  std::vector<std::string> sources;   // the documents, in the order named
  std::string source;                 // the document being checked
  std::vector<std::string> personal;  // -p: further word lists, in the order named
  // A -p list that is not there is taken as empty: editors name their
  // personal dictionary with -p before it is first written (-a, bare -l).
  bool absent_lists_empty = false;
  bool no_personal = false;           // --no-personal: the personal dictionary left out
  std::string personal_file;  // the personal dictionary's host path; empty: the usual place
  // --mode (or -t, -H): how every document is read; none (auto) reads each
  // by its name's extension, and standard input as text.
  std::optional<markup::Mode> markup;
  bool markup_given = false;  // --mode named, auto included
  bool adding = false;                // --add: the operands are words to add
  std::vector<std::string> words;     // to add
  bool banner_only = false;  // -v or -vv: the pipe's banner, and the end
};

}  // namespace misfix
