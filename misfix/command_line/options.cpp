#include "misfix/command_line/options.h"

#include <string_view>
#include <vector>

#include "common/platform.h"
#include "markup/modes.h"
#include "misfix/engine/messages.h"
#include "tool/messages.h"
#include "tool/options.h"

namespace misfix {

using namespace telvarn;

namespace {

constexpr std::string_view kVersion = "misfix (TELVARN) " TELVARN_VERSION "\n";
// The usage, written here alone: --help and every usage error show it, and
// misfix(1)'s SYNOPSIS and the README repeat it (tests/release/manpage_test).
constexpr std::string_view kUsage =
    "Usage: misfix [-l | --json | --fix FIXES] [-n N] [-d DICTIONARY] [-p LIST]... FILE...\n"
    "  or:  misfix --add WORD...\n"
    "  or:  misfix -a [-d DICTIONARY] [-p LIST]... [--mode=MODE]\n"
    "  or:  misfix --lsp [-d DICTIONARY] [-p LIST]...\n";
constexpr std::string_view kHint = "Try 'misfix --help' for more information.\n";
// The help, around the entry of --mode, whose modes come from their table.
constexpr std::string_view kHelpBeforeModes =
    "Shows where each misspelling of the documents is and what it should be, or\n"
    "corrects them.  The misspellings are the words that telvarn would write to\n"
    "the .MIS list of a document's prose.  A FILE of - is standard input.\n"
    "\n"
    "  -l, --list          one line per occurrence: FILE:LINE:COLUMN: WORD: s1, s2;\n"
    "                      with no FILE, standard input's misspelled words alone,\n"
    "                      one a line, status 0\n"
    "      --json          one JSON object per occurrence (JSON Lines)\n"
    "      --fix FIXES     apply the lines \"WRONG RIGHT\" (replace) and \"WRONG\"\n"
    "                      (keep) of FIXES to one document, rewrite it safely, and\n"
    "                      leave NAME.MIS holding the kept words; with - the text\n"
    "                      corrected goes to standard output, and no list is written\n"
    "  -n, --suggestions N at most N suggestions per word (default 5)\n"
    "  -d, --dictionary DICTIONARY\n"
    "                      check against DICTIONARY instead of the TELVARN.LIS\n"
    "                      found in the current directory, along PATH or beside\n"
    "                      the program (../share/telvarn from its directory)\n"
    "  -p, --personal=LIST also take LIST's words as right (one a line); may be\n"
    "                      given more than once\n"
    "      --no-personal   leave the personal dictionary out\n";
constexpr std::string_view kHelpAfterModes =
    "      --add WORD...   add the words to the personal dictionary and end\n"
    "  -a                  the ispell pipe: a banner, then for each line of\n"
    "                      standard input a line per word not plainly right\n"
    "                      and an empty line (editors drive it)\n"
    "      --lsp           a language server on standard input and output\n"
    "  -t, -H              the same as --mode=tex and --mode=html\n"
    "  -v, -vv             the pipe's banner, and end\n"
    "  -m, -B, -C, -S, -P, -i ENC, -T TYPE, -w CHARS, -W N\n"
    "                      accepted for ispell's sake and ignored\n"
    "      --help          show this help and end\n"
    "      --version       show the version and end\n"
    "\n"
    "With none of -l, --json and --fix, at a terminal, the occurrences are reviewed\n"
    "one by one, file after file (the key ? lists the keys); off a terminal they are\n"
    "listed as -l does.\n"
    "\n"
    "The personal dictionary is $XDG_DATA_HOME/telvarn/PERSONAL.LIS\n"
    "(~/.local/share/telvarn/PERSONAL.LIS by default), read whenever it is there;\n"
    "the review's key a and --add add to it.\n"
    "\n"
    "Exit status: 0 when no misspelling is left, 1 when some are, 2 for trouble\n"
    "with any file, 130 when interrupted.\n";

enum : int {
  kJsonCode = 256,
  kFixCode,
  kNoPersonalCode,
  kModeCode,
  kAddCode,
  kHelpCode,
  kVersionCode,
  kLspCode
};

constexpr OptionRule kOptions[] = {
    {'l', "list", false},
    {kJsonCode, "json", false},
    {kFixCode, "fix", true},
    {'n', "suggestions", true},
    {'d', "dictionary", true},
    {'p', "personal", true},
    {kNoPersonalCode, "no-personal", false},
    {kModeCode, "mode", true},
    {kAddCode, "add", false},
    {kHelpCode, "help", false},
    {kVersionCode, "version", false},
    {'a', nullptr, false},
    {kLspCode, "lsp", false},
    {'t', nullptr, false},
    {'H', nullptr, false},
    {'v', nullptr, false},
    // ispell's options that mean nothing here: taken, so that an editor's
    // command line passes, and ignored.
    {'m', nullptr, false},
    {'B', nullptr, false},
    {'C', nullptr, false},
    {'S', nullptr, false},
    {'P', nullptr, false},
    {'i', nullptr, true},
    {'T', nullptr, true},
    {'w', nullptr, true},
    {'W', nullptr, true},
};

// The widest line of the help, and where the text of an option starts.
constexpr std::size_t kHelpWidth = 79;
constexpr std::size_t kHelpIndent = 22;

// The names of the modes in their table's order: "text, markdown, ...".
std::string mode_names() {
  std::string names;
  for (const markup::ModeRow& row : markup::modes())
    names += (names.empty() ? "" : ", ") + std::string(row.name);
  return names;
}

// An extension of each mode that has one, for the help: ".md, .html, ...".
std::string mode_extensions() {
  std::string shown;
  for (const markup::ModeRow& row : markup::modes()) {
    if (row.extensions.empty() && !row.manual_sections) continue;
    shown += shown.empty() ? "" : ", ";
    shown += row.manual_sections ? std::string(".1 to .9") : "." + std::string(row.extensions[0]);
  }
  return shown;
}

// `text` filled into lines of the help, after `option` on the first (or
// from the next, as for -d, when the option is too long to leave room).
std::string help_entry(std::string_view option, std::string_view text) {
  std::string entry(option);
  std::size_t line_start = 0;
  if (entry.size() >= kHelpIndent) {
    entry += '\n';
    line_start = entry.size();
  }
  entry.resize(line_start + kHelpIndent, ' ');
  bool line_empty = true;
  while (!text.empty()) {
    std::size_t space = text.find(' ');
    std::string_view word = text.substr(0, space);
    text = space == std::string_view::npos ? std::string_view() : text.substr(space + 1);
    if (!line_empty && entry.size() - line_start + 1 + word.size() > kHelpWidth) {
      entry += '\n';
      line_start = entry.size();
      entry.append(kHelpIndent, ' ');
      line_empty = true;
    }
    if (!line_empty) entry += ' ';
    entry += word;
    line_empty = false;
  }
  return entry + '\n';
}

std::string help_text() {
  return std::string(kHelpBeforeModes) +
         help_entry("      --mode=MODE",
                    "read the documents as MODE: " + mode_names() +
                        ", or auto (the default: by the extension, " + mode_extensions() +
                        " ...; standard input and any other file as text); only their prose "
                        "is checked, and URLs, e-mail addresses, paths, names with digits and "
                        "identifiers in none of them") +
         std::string(kHelpAfterModes);
}

// What is wrong with the command line, then the usage; status 2.
[[noreturn]] void usage_error(std::string_view problem) {
  warn(problem);
  std::string usage = std::string(kUsage) + std::string(kHint);
  plat_write(kStdErrHandle, usage.data(), usage.size());
  exit_in_trouble();
}

std::size_t suggestion_count(std::string_view text) {
  std::size_t n = 0;
  if (text.empty()) usage_error("the number of suggestions is missing");
  for (char c : text) {
    if (c < '0' || c > '9') usage_error("invalid number of suggestions: '" + std::string(text) + "'");
    n = n * 10 + std::size_t(c - '0');
    if (n > kMostSuggestions) n = kMostSuggestions + 1;
  }
  if (n > kMostSuggestions)
    usage_error("at most " + std::to_string(kMostSuggestions) + " suggestions");
  return n;
}

// --mode's value: a mode, or "auto" for each document's own.
std::optional<markup::Mode> markup_mode(std::string_view name) {
  if (name == "auto") return std::nullopt;
  std::optional<markup::Mode> mode = markup::mode_named(name);
  if (!mode)
    usage_error("invalid mode: '" + std::string(name) + "' (" + mode_names() + " or auto)");
  return mode;
}

void set_run_kind(Options& o, RunKind m) {
  bool editor = [](RunKind x) { return x == RunKind::kPipe || x == RunKind::kServer; }(m) ||
                o.run == RunKind::kPipe || o.run == RunKind::kServer;
  if (o.run_given && o.run != m && editor)
    usage_error("-a and --lsp exclude -l, --json, --fix and each other");
  if (o.run_given && o.run != m) usage_error("-l, --json and --fix exclude one another");
  o.run = m;
  o.run_given = true;
}

// An option taken into `o`; --help and --version are answered at once.
void take_option(Options& o, const Argument& a) {
  switch (a.code) {
    case 'l':
      set_run_kind(o, RunKind::kList);
      break;
    case kJsonCode:
      set_run_kind(o, RunKind::kJson);
      break;
    case kFixCode:
      o.fixes = a.value;
      set_run_kind(o, RunKind::kFix);
      break;
    case 'n':
      o.suggestions = suggestion_count(a.value);
      break;
    case 'd':
      o.dictionary = a.value;
      o.dictionary_given = true;
      break;
    case 'p':
      if (a.value.empty()) usage_error("the personal list's name is empty");
      o.personal.emplace_back(a.value);
      break;
    case kNoPersonalCode:
      o.no_personal = true;
      break;
    case kModeCode:
      o.markup = markup_mode(a.value);
      o.markup_given = true;
      break;
    case kAddCode:
      o.adding = true;
      break;
    case kHelpCode:
      print(kUsage);
      print_and_exit(help_text());
    case kVersionCode:
      print_and_exit(kVersion);
    case 'a':
      set_run_kind(o, RunKind::kPipe);
      break;
    case kLspCode:
      set_run_kind(o, RunKind::kServer);
      break;
    case 't':
      o.markup = markup::Mode::kTex;
      o.markup_given = true;
      break;
    case 'H':
      o.markup = markup::Mode::kHtml;
      o.markup_given = true;
      break;
    case 'v':
      o.banner_only = true;
      break;
    default:  // an ispell option that means nothing here
      break;
  }
}

// Ends the run at a bad option, named as it is written; any other
// argument passes.
void reject_bad_option(const Argument& a) {
  switch (a.kind) {
    case ArgumentKind::kUnknown:
      usage_error("unknown option '" + a.spelled + "'");
    case ArgumentKind::kMissingValue:
      usage_error("option '" + a.spelled + "' requires an argument");
    case ArgumentKind::kUnwantedValue:
      usage_error("option '" + a.spelled + "' takes no argument");
    case ArgumentKind::kOption:
    case ArgumentKind::kOperand:
    case ArgumentKind::kEnd:
      break;
  }
}

// The words that --add adds: nothing else of a check goes with them.
Options with_words(Options o, const std::vector<std::string_view>& operands) {
  if (o.run_given) usage_error("--add excludes -l, --json and --fix");
  if (o.no_personal) usage_error("--add excludes --no-personal");
  if (o.markup_given) usage_error("--add excludes --mode");
  if (operands.empty()) usage_error("no word named to add");
  for (std::string_view w : operands) o.words.emplace_back(w);
  return o;
}

// -l alone, with standard input not a terminal, reads standard input and
// lists its misspelled words bare; at a terminal there is nothing to read.
bool bare_words_wanted(const Options& o, const std::vector<std::string_view>& operands) {
  return operands.empty() && o.run_given && o.run == RunKind::kList &&
         !plat_is_terminal(kStdInHandle);
}

// The documents, in order; a dictionary named is no empty name.  A fix list
// is decided against one document's misspellings, so --fix takes one.
Options with_operands(Options o, std::vector<std::string_view> operands) {
  if (o.adding) return with_words(o, operands);
  if (o.banner_only) return o;
  if (o.run == RunKind::kPipe || o.run == RunKind::kServer) {
    o.absent_lists_empty = o.run == RunKind::kPipe;
    if (!operands.empty())
      usage_error("-a and --lsp read standard input: '" + std::string(operands[0]) +
                  "' is a document named");
    if (o.dictionary_given && o.dictionary.empty()) usage_error("the dictionary name is empty");
    return o;
  }
  if (bare_words_wanted(o, operands)) {
    o.bare_words = true;
    o.absent_lists_empty = true;
    operands.push_back(kStandardInput);
  }
  if (operands.empty()) usage_error("no source file named");
  if (o.run == RunKind::kFix && operands.size() > 1)
    usage_error("--fix takes one document: '" + std::string(operands[1]) + "' is a second");
  for (std::string_view name : operands) o.sources.emplace_back(name);
  o.source = o.sources.front();
  if (o.dictionary_given && o.dictionary.empty()) usage_error("the dictionary name is empty");
  return o;
}

}  // namespace

Options read_options(int argc, char** argv) {
  CommandLine line;
  start_command_line(line, argc, argv, kOptions, LongNames::kWholeOnly);
  Options o;
  std::vector<std::string_view> operands;
  for (;;) {
    Argument a = next_argument(line);
    if (a.kind == ArgumentKind::kEnd) return with_operands(o, operands);
    if (a.kind == ArgumentKind::kOperand) operands.push_back(a.value);
    else if (a.kind == ArgumentKind::kOption) take_option(o, a);
    else reject_bad_option(a);
  }
}

}  // namespace misfix
