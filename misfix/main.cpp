// misfix: where each misspelling of a document is, what it should be, and a
// safe fix.
//
//   misfix [-l | --json | --fix FILE] [-n N] [-d DICTIONARY] source-file
//          [alternate-dictionary]
//
// Finds the misspellings exactly as the checker would (its scanner, word
// table, dictionary search and merge), then lists every occurrence with its
// line, column and suggestions (-l, or --json for JSON Lines), or applies a
// fix list to the document in one safe rewrite and leaves the misspelling
// list holding the words kept.  A Linux tool: messages on standard error,
// status 0 when no misspelling is left, 1 when some are, 2 for trouble.
#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <new>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "common/byteorder.h"
#include "common/names.h"
#include "common/platform.h"
#include "common/replace.h"
#include "common/textfile.h"
#include "misfix/document.h"
#include "misfix/files.h"
#include "misfix/fixes.h"
#include "misfix/review.h"
#include "misfix/suggest.h"
#include "misfix/terminal.h"
#include "spelling/dictsearch.h"
#include "spelling/listname.h"

using namespace telvarn;
using namespace misfix;

namespace {

constexpr std::string_view kVersion = "misfix (TELVARN) 1.0";
constexpr std::string_view kUsage =
    "Usage: misfix [-l | --json | --fix FILE] [-n N] [-d DICTIONARY] source-file "
    "[alternate-dictionary]\n";
constexpr std::string_view kHelp =
    "Shows where each misspelling of a document is and what it should be, or\n"
    "corrects the document.  The misspellings are the words that telvarn would\n"
    "write to the document's .MIS list.\n"
    "\n"
    "  -l, --list          one line per occurrence: FILE:LINE:COLUMN: WORD: s1, s2\n"
    "      --json          one JSON object per occurrence (JSON Lines)\n"
    "      --fix FILE      apply FILE's lines \"WRONG RIGHT\" (replace) and \"WRONG\"\n"
    "                      (keep), rewrite the document safely, and leave NAME.MIS\n"
    "                      holding the kept words\n"
    "  -n, --suggestions N at most N suggestions per word (default 5)\n"
    "  -d, --dictionary DICTIONARY\n"
    "                      check against DICTIONARY instead of the TELVARN.LIS\n"
    "                      found in the current directory, along PATH or beside\n"
    "                      the program (../share/telvarn from its directory)\n"
    "      --help          show this help and end\n"
    "      --version       show the version and end\n"
    "\n"
    "With none of -l, --json and --fix, at a terminal, the occurrences are reviewed\n"
    "one by one (the key ? lists the keys); off a terminal they are listed as -l does.\n"
    "\n"
    "Exit status: 0 when no misspelling is left, 1 when some are, 2 for trouble.\n";

constexpr int kStatusNone = 0;
constexpr int kStatusSome = 1;
constexpr int kStatusTrouble = 2;
constexpr int kStatusInterrupted = 130;
constexpr std::size_t kDefaultSuggestions = 5;
constexpr std::size_t kMostSuggestions = 100;
// The data beside the default dictionary: how common each word is.
constexpr std::string_view kRarityName = "TELVARN.FRQ";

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

// Everything one run holds.
struct Run {
  Options options;
  ReadFile source;
  std::string dictionary;
  std::string dictionary_path;  // the host path of the dictionary used
  std::string alternate;
  bool alternate_in_use = false;
  Misspellings misspellings;
  Lexicon lexicon;
};

// Standard output's buffer, static on purpose: it needs no allocation and
// outlives every function that writes.
unsigned char g_output_buffer[1 << 16];

// ---- messages ---------------------------------------------------------------

// A name or a word as a person may be shown it: control bytes, and high
// bytes that the locale does not show as characters, as visible escapes.
std::string shown(std::string_view text) {
  return safe_text(text, utf8_locale(environment_strings()));
}

// A message on standard error; the names and words in it are shown safely.
void tell(std::string_view message) {
  std::string line = "misfix: ";
  line += shown(message);
  line += '\n';
  plat_write(kStdErrHandle, line.data(), line.size());
}

[[noreturn]] void fail(std::string_view message, int error = 0) {
  if (error == kErrInterrupted) plat_exit(kStatusInterrupted);
  tell(message);
  plat_exit(kStatusTrouble);
}

[[noreturn]] void usage_error(std::string_view message) {
  tell(message);
  plat_write(kStdErrHandle, kUsage.data(), kUsage.size());
  std::string_view hint = "Try 'misfix --help' for more information.\n";
  plat_write(kStdErrHandle, hint.data(), hint.size());
  plat_exit(kStatusTrouble);
}

std::string about(std::string_view name, int error) {
  if (error == kErrListCutShort)
    return std::string(name) +
           ": an update of it was interrupted; run dictupdate to finish or undo it";
  return std::string(name) + ": " + plat_failure_text(error);
}

// A reader that stopped reading (misfix -l | head) is no news; any other
// failure of standard output is reported.
[[noreturn]] void output_failed(int error) {
  if (error == kErrBrokenPipe) plat_exit(kStatusTrouble);
  fail(about("standard output", error), error);
}

void put(std::string_view s) { put_bytes(std_out(), s.data(), s.size()); }

void put_number(std::size_t n) { put(std::to_string(n)); }

// Standard output written out; a failure there is trouble like any other.
void write_out() {
  flush(std_out());
  if (int e = open_result()) output_failed(e);
}

[[noreturn]] void finish(int status) {
  write_out();
  plat_exit(status);
}

// ---- the options -----------------------------------------------------------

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

void set_mode(Options& o, Mode m, bool& mode_given) {
  if (mode_given && o.mode != m) usage_error("-l, --json and --fix exclude one another");
  o.mode = m;
  mode_given = true;
}

// getopt's conventions: short options may be grouped and take their value
// joined or as the next argument, long ones after "=" or as the next
// argument, options and operands in any order, "--" ends the options.
Options take_options(int argc, char** argv) {
  Options o;
  bool mode_given = false;
  std::vector<std::string> operands;
  auto value_of = [&](int& i, std::string_view name, std::string_view joined,
                      bool has_joined) -> std::string {
    if (has_joined) return std::string(joined);
    if (i + 1 >= argc) usage_error("option '" + std::string(name) + "' requires an argument");
    return argv[++i];
  };
  for (int i = 1; i < argc; ++i) {
    std::string_view a = argv[i];
    if (a == "--") {
      for (++i; i < argc; ++i) operands.emplace_back(argv[i]);
      break;
    }
    if (a.size() > 2 && a.substr(0, 2) == "--") {
      std::string_view name = a.substr(2), joined;
      bool has_joined = false;
      if (std::size_t eq = name.find('='); eq != std::string_view::npos) {
        joined = name.substr(eq + 1);
        name = name.substr(0, eq);
        has_joined = true;
      }
      auto plain = [&]() {
        if (has_joined) usage_error("option '--" + std::string(name) + "' takes no argument");
      };
      if (name == "help") {
        plain();
        put(kUsage);
        put(kHelp);
        finish(kStatusNone);
      } else if (name == "version") {
        plain();
        put(kVersion);
        put("\n");
        finish(kStatusNone);
      } else if (name == "list") {
        plain();
        set_mode(o, Mode::kList, mode_given);
      } else if (name == "json") {
        plain();
        set_mode(o, Mode::kJson, mode_given);
      } else if (name == "fix") {
        o.fixes = value_of(i, "--fix", joined, has_joined);
        set_mode(o, Mode::kFix, mode_given);
      } else if (name == "suggestions") {
        o.suggestions = suggestion_count(value_of(i, "--suggestions", joined, has_joined));
      } else if (name == "dictionary") {
        o.dictionary = value_of(i, "--dictionary", joined, has_joined);
        o.dictionary_given = true;
      } else {
        usage_error("unknown option '--" + std::string(name) + "'");
      }
      continue;
    }
    if (a.size() < 2 || a[0] != '-') {
      operands.emplace_back(a);
      continue;
    }
    for (std::size_t k = 1; k < a.size(); ++k) {
      char c = a[k];
      std::string_view rest = a.substr(k + 1);
      if (c == 'l') {
        set_mode(o, Mode::kList, mode_given);
      } else if (c == 'n') {
        o.suggestions = suggestion_count(value_of(i, "-n", rest, !rest.empty()));
        break;
      } else if (c == 'd') {
        o.dictionary = value_of(i, "-d", rest, !rest.empty());
        o.dictionary_given = true;
        break;
      } else {
        usage_error(std::string("unknown option '-") + c + "'");
      }
    }
  }
  if (operands.empty()) usage_error("no source file named");
  if (operands.size() > 2) usage_error("too many files named: '" + operands[2] + "'");
  o.source = operands[0];
  if (operands.size() == 2) {
    o.alternate = operands[1];
    o.alternate_given = true;
  }
  if (o.dictionary_given && o.dictionary.empty()) usage_error("the dictionary name is empty");
  o.mode_given = mode_given;
  return o;
}

// ---- the files -----------------------------------------------------------

void read_source(Run& r) {
  if (int e = read_whole_file(r.options.source, r.source)) fail(about(r.options.source, e), e);
  if (r.options.mode == Mode::kFix && !r.source.state.regular)
    fail(r.options.source + ": not a regular file");
}

// As the checker does, an alternate dictionary that cannot be read only
// means checking against the dictionary alone.
void read_alternate(Run& r) {
  if (!r.options.alternate_given || r.options.alternate.empty()) return;
  int e = read_text_file(r.options.alternate, r.alternate);
  if (e == kErrInterrupted) fail("", e);
  // Half made, it cannot stand for the words it will hold.
  if (e == kErrListCutShort) fail(about(r.options.alternate, e));
  if (e != 0) {
    tell(about(r.options.alternate, e) + "; checking against the dictionary alone");
    r.alternate.clear();
    return;
  }
  r.alternate_in_use = true;
}

// The named dictionary, or the checker's search: "TELVARN.LIS" here, then
// along PATH, then the dictionary that came with the program (beside it, or
// in ../share/telvarn from its directory).  The search's dictionary may have
// its rarity data beside it.
void read_dictionary(Run& r) {
  if (r.options.dictionary_given) {
    if (int e = read_text_file(r.options.dictionary, r.dictionary))
      fail(about(r.options.dictionary, e), e);
    r.dictionary_path = plat_host_path(r.options.dictionary);
    return;
  }
  static unsigned char buffer[kDictionaryBufferSize];
  TextFile f;
  if (int e = dictionary_search(f, buffer, environment_strings());
      e != 0 && program_dictionary_search(f, buffer, plat_program_directory()) != 0)
    fail(std::string("cannot find ") + std::string(kDictionaryName) +
             " in the current directory, along PATH or beside the program", e);
  r.dictionary_path = plat_host_path(f.name);
  if (int e = read_rest(f, r.dictionary)) fail(about(r.dictionary_path, e), e);
}

void build_lexicon(Run& r) {
  add_word_list(r.lexicon, r.dictionary);
  if (r.alternate_in_use) add_word_list(r.lexicon, r.alternate);
  finish_lexicon(r.lexicon);
  if (r.options.dictionary_given) return;
  ReadFile data;
  std::string path = plat_directory_of(r.dictionary_path) + "/" + std::string(kRarityName);
  int e = read_whole_file(path, data);
  if (e == 0) add_rarity(r.lexicon, data.bytes);
}

void find_misspellings(Run& r) {
  Misspellings& m = r.misspellings;
  int e = misspelled_words(r.source.bytes, r.dictionary,
                           r.alternate_in_use ? &r.alternate : nullptr, m.words);
  if (e != 0) fail(plat_failure_text(e), e);
  locate_occurrences(r.source.bytes, m);
}

// ---- -l and --json -------------------------------------------------------

// A JSON string, valid UTF-8 whatever the bytes: a character that the
// screens show passes as it is, every other one is a \u escape, and a byte
// that is no part of valid UTF-8 stands for the character of its number (as
// Latin-1 reads it).
void put_json_string(std::string_view s) {
  static const char* hex = "0123456789abcdef";
  std::string out = "\"";
  for (std::size_t i = 0; i < s.size();) {
    std::uint32_t cp = 0;
    std::size_t n = utf8_character(s.substr(i), &cp);
    bool stray = n == 0;
    if (stray) {
      cp = static_cast<unsigned char>(s[i]);
      n = 1;
    }
    if (cp == '"' || cp == '\\') {
      out += '\\';
      out += char(cp);
    } else if (!printable_character(cp)) {  // each of them below U+10000
      out += "\\u";
      for (int shift = 12; shift >= 0; shift -= 4) out += hex[(cp >> shift) & 15];
    } else if (stray) {
      out += char(0xC0 | (cp >> 6));
      out += char(0x80 | (cp & 0x3F));
    } else {
      out.append(s.substr(i, n));
    }
    i += n;
  }
  out += '"';
  put(out);
}

// What the suggestions of each occurrence are looked for: its word, or, for
// a long run, the whole run; each once.
struct Subjects {
  std::vector<std::string> texts;     // the words, then the long runs
  std::vector<std::size_t> of;        // by occurrence, into `texts`
};

Subjects suggestion_subjects(const Run& r) {
  const Misspellings& m = r.misspellings;
  Subjects s;
  s.texts = m.words;
  std::unordered_map<std::string, std::size_t> runs;
  s.of.reserve(m.occurrences.size());
  for (const Occurrence& occ : m.occurrences) {
    if (!long_run(occ)) {
      s.of.push_back(occ.word);
      continue;
    }
    auto [at, added] = runs.emplace(folded_run(r.source.bytes, occ), s.texts.size());
    if (added) s.texts.push_back(at->first);
    s.of.push_back(at->second);
  }
  return s;
}

int report(Run& r) {
  const Options& o = r.options;
  const Misspellings& m = r.misspellings;
  Subjects subjects = suggestion_subjects(r);
  std::vector<std::vector<std::string_view>> suggestions;
  if (o.suggestions > 0) {
    build_lexicon(r);
    suggestions = suggest_all(r.lexicon, subjects.texts, o.suggestions);
  } else {
    suggestions.resize(subjects.texts.size());
  }
  std::string name = shown(o.source);
  for (std::size_t k = 0; k < m.occurrences.size(); ++k) {
    const Occurrence& occ = m.occurrences[k];
    std::string_view word = written(r.source.bytes, occ);
    const auto& s = suggestions[subjects.of[k]];
    if (o.mode == Mode::kList) {
      put(name);
      put(":");
      put_number(occ.line);
      put(":");
      put_number(occ.column);
      put(": ");
      put(word);
      put(":");
      for (std::size_t i = 0; i < s.size(); ++i) {
        put(i == 0 ? " " : ", ");
        put(with_case_of(word, s[i]));
      }
      put("\n");
    } else {
      put("{\"file\":");
      put_json_string(o.source);
      put(",\"line\":");
      put_number(occ.line);
      put(",\"column\":");
      put_number(occ.column);
      put(",\"offset\":");
      put_number(occ.offset);
      put(",\"length\":");
      put_number(occ.length);
      put(",\"word\":");
      put_json_string(word);
      put(",\"checked\":");
      put_json_string(m.words[occ.word]);
      put(",\"suggestions\":[");
      for (std::size_t i = 0; i < s.size(); ++i) {
        if (i > 0) put(",");
        put_json_string(with_case_of(word, s[i]));
      }
      put("]}\n");
    }
    if (int e = open_result()) output_failed(e);
  }
  return m.words.empty() ? kStatusNone : kStatusSome;
}

// ---- --fix ---------------------------------------------------------------

std::size_t word_index(const Misspellings& m, std::string_view word) {
  auto at = std::lower_bound(m.words.begin(), m.words.end(), word,
                             [](const std::string& a, std::string_view b) { return less_bytes(a, b); });
  return at != m.words.end() && *at == word ? std::size_t(at - m.words.begin()) : m.words.size();
}

Decisions take_decisions(const Run& r) {
  const Misspellings& m = r.misspellings;
  ReadFile text;
  if (int e = read_whole_file(r.options.fixes, text)) fail(about(r.options.fixes, e), e);
  std::vector<Fix> fixes;
  std::size_t bad_line = 0;
  std::string why;
  if (!parse_fixes(text.bytes, fixes, &bad_line, &why))
    fail(r.options.fixes + ":" + std::to_string(bad_line) + ": " + why);
  Decisions d;
  d.replacement.assign(m.words.size(), std::string());
  d.kept.assign(m.words.size(), false);
  d.line.assign(m.words.size(), 0);
  std::vector<std::size_t>& decided_at = d.line;
  for (const Fix& f : fixes) {
    std::string where = r.options.fixes + ":" + std::to_string(f.line) + ": ";
    std::size_t k = word_index(m, f.wrong);
    if (k == m.words.size()) {
      tell(where + f.wrong + " is not a misspelling of " + r.options.source + "; passed over");
      continue;
    }
    bool same = decided_at[k] == 0 || (d.replacement[k] == f.right && d.kept[k] == f.right.empty());
    if (!same)
      fail(where + f.wrong + " is already decided otherwise on line " +
           std::to_string(decided_at[k]));
    decided_at[k] = f.line;
    d.replacement[k] = f.right;
    d.kept[k] = f.right.empty();
  }
  return d;
}

// Ends the run when a rewrite of `name` did not end in its new bytes being
// in place for good; `kept` says what is left as it was.
void check_replacement(const Replacement& w, const std::string& name, std::string_view kept) {
  switch (w.outcome) {
    case Replaced::kDone:
      return;
    case Replaced::kChanged:
      fail(name + " changed since it was read; nothing written");
    case Replaced::kNotKept:
      fail(name + ": cannot keep " + w.what + ": " + plat_failure_text(w.error) + "; " +
               std::string(kept),
           w.error);
    case Replaced::kNotRegular:
      fail(name + ": not a regular file; " + std::string(kept));
    case Replaced::kNotDurable:
      fail(name + ": rewritten, but its directory could not be synced: " +
               plat_failure_text(w.error),
           w.error);
    case Replaced::kFailed:
      break;
  }
  fail(about(name, w.error) + "; " + std::string(kept), w.error);
}

void rewrite_document(const Run& r, const std::string& corrected) {
  AsRead as_read{r.source.state, r.source.bytes};
  check_replacement(replace_file(r.source.path, corrected, "misfix", &as_read), r.options.source,
                    "the document is as it was");
}

// The list named as the checker names it, in the suite's list format.
std::string rewrite_list(const Run& r, const std::vector<std::string>& kept) {
  Name name = misspelling_list_name(r.options.source);
  std::string path = plat_host_path(name.view());
  // An old list gives what it had to the new one; one that is there but
  // cannot be read is trouble, not a list to make anew.
  ReadFile old;
  int e = read_whole_file(path, old);
  if (e != 0 && e != kErrFileNotFound)
    fail(about(std::string(name.view()), e) + "; the list is as it was", e);
  check_replacement(replace_file(path, misspelling_list(kept), "misfix", nullptr),
                    std::string(name.view()), "the list is as it was");
  return std::string(name.view());
}

// As the checker does, the list is never a file that the run reads: a list
// name that comes to the document, the fix list or a dictionary is refused
// before anything is written.
void refuse_list_over_an_input(const Run& r) {
  Name name = misspelling_list_name(r.options.source);
  std::string list;
  if (plat_real_path(plat_host_path(name.view()), &list) != 0) return;  // a new file
  std::vector<std::string> inputs = {r.options.source, r.options.fixes, r.dictionary_path};
  if (r.alternate_in_use) inputs.push_back(plat_host_path(r.options.alternate));
  for (const std::string& input : inputs) {
    std::string resolved;
    if (plat_real_path(input, &resolved) == 0 && resolved == list)
      fail(std::string(name.view()) + ": the misspelling list would be " + input +
           "; nothing written");
  }
}

// What a fix list leaves of the misspellings.
struct FixOutcome {
  std::size_t replaced = 0;                  // occurrences
  std::vector<std::uint32_t> replaced_words;  // with an occurrence replaced
  std::vector<std::string> kept;   // for the list, in its order
  // Words still in the document and not kept: in no line of the fix list,
  // or replaced by it but standing inside long runs that are not.
  std::vector<std::string> unlisted;
  std::vector<std::string> inside;
};

// A kept run keeps every word the checker makes of it, so that the list
// learns the whole run; a further word that the fix list decides itself
// is as the list says.
std::vector<bool> kept_by_fix_list(const Misspellings& m, const Decisions& d) {
  std::vector<bool> kept = d.kept;
  for (const InnerWord& w : m.inner)
    if (d.kept[m.occurrences[w.occurrence].word] && d.replacement[w.word].empty())
      kept[w.word] = true;
  return kept;
}

FixOutcome fix_outcome(const Misspellings& m, const Decisions& d) {
  FixOutcome f;
  std::vector<bool> kept = kept_by_fix_list(m, d);
  std::vector<bool> replacing(m.words.size(), false);
  std::vector<bool> standing(m.words.size(), false);
  for (const Occurrence& o : m.occurrences) {
    if (d.replacement[o.word].empty()) {
      standing[o.word] = true;
    } else {
      ++f.replaced;
      replacing[o.word] = true;
    }
  }
  for (const InnerWord& w : m.inner)
    if (d.replacement[m.occurrences[w.occurrence].word].empty()) standing[w.word] = true;
  for (std::size_t k = 0; k < m.words.size(); ++k) {
    if (replacing[k]) f.replaced_words.push_back(std::uint32_t(k));
    if (kept[k]) f.kept.push_back(m.words[k]);
    else if (standing[k] && d.replacement[k].empty()) f.unlisted.push_back(m.words[k]);
    else if (standing[k]) f.inside.push_back(m.words[k]);
  }
  return f;
}

std::string listed(const std::vector<std::string>& words) {
  std::string names;
  for (const std::string& w : words) names += (names.empty() ? "" : ", ") + w;
  return names;
}

// A warning for each replacement that the dictionaries do not hold, as the
// checker will read it in the document, named with where it comes from
// (`where` of each).  Made before anything is written, so that no memory
// running out can come after the rewrite.
std::vector<std::string> replacements_not_held(const Run& r,
                                               const std::vector<std::string>& replacements,
                                               const std::vector<std::string>& where) {
  std::vector<std::vector<std::string>> not_held;
  int e = words_not_held(replacements, r.dictionary, r.alternate_in_use ? &r.alternate : nullptr,
                         not_held);
  if (e != 0) fail(plat_failure_text(e), e);
  std::vector<std::string> warnings;
  for (std::size_t i = 0; i < replacements.size(); ++i) {
    const std::vector<std::string>& words = not_held[i];
    if (words.empty()) continue;
    bool itself = words.size() == 1 && words[0].size() == replacements[i].size();
    warnings.push_back(where[i] + ": " + replacements[i] + " is not in the dictionaries" +
                       (itself ? "" : " (" + listed(words) + ")") + "; replaced all the same");
  }
  return warnings;
}

// The warnings for the fix list's replacements that replace something, in
// the list's order.
std::vector<std::string> fix_list_warnings(const Run& r, const Decisions& d,
                                           const FixOutcome& f) {
  std::vector<std::uint32_t> words = f.replaced_words;
  std::sort(words.begin(), words.end(),
            [&](std::uint32_t a, std::uint32_t b) { return d.line[a] < d.line[b]; });
  std::vector<std::string> replacements, where;
  for (std::uint32_t k : words) {
    replacements.push_back(d.replacement[k]);
    where.push_back(r.options.fixes + ":" + std::to_string(d.line[k]));
  }
  return replacements_not_held(r, replacements, where);
}

int fix(Run& r) {
  const Misspellings& m = r.misspellings;
  refuse_list_over_an_input(r);
  Decisions d = take_decisions(r);
  FixOutcome f = fix_outcome(m, d);
  std::vector<std::string> warnings = fix_list_warnings(r, d, f);
  if (f.replaced > 0) rewrite_document(r, apply_replacements(r.source.bytes, m, d));
  std::string list = rewrite_list(r, f.kept);
  std::size_t words = f.replaced_words.size();
  put(shown(r.options.source) + ": replaced " + std::to_string(f.replaced) + " occurrence" +
      (f.replaced == 1 ? "" : "s") + " of " + std::to_string(words) + " word" +
      (words == 1 ? "" : "s") + "\n");
  put(shown(list) + ": " + std::to_string(f.kept.size()) + " word" +
      (f.kept.size() == 1 ? "" : "s") + " kept\n");
  write_out();  // the summary before what it leaves to be said
  for (const std::string& w : warnings) tell(w);
  if (!f.unlisted.empty())
    tell(r.options.source + ": not in " + r.options.fixes + ": " + listed(f.unlisted));
  if (!f.inside.empty())
    tell(r.options.source + ": left inside longer words that are not replaced: " +
         listed(f.inside));
  bool clean = f.unlisted.empty() && f.inside.empty() && warnings.empty();
  return clean ? kStatusNone : kStatusSome;
}

// ---- at a terminal -------------------------------------------------------

// With no mode named, the review when standard input and output are a
// terminal; off one, the list as -l gives it.
bool at_terminal(const Run& r) {
  if (r.options.mode_given) return false;
  if (plat_is_terminal(kStdInHandle) && plat_is_terminal(kStdOutHandle)) return true;
  tell("not at a terminal: listing the misspellings as -l does");
  return false;
}

std::string count_of(std::size_t n, std::string_view what) {
  return std::to_string(n) + " " + std::string(what) + (n == 1 ? "" : "s");
}

// The review, then on "x" the document rewritten and the list left holding
// the kept words, as --fix leaves them.
int review_at_terminal(Run& r) {
  const Misspellings& m = r.misspellings;
  bool utf8 = utf8_locale(environment_strings());
  std::string name = shown(r.options.source);
  if (m.occurrences.empty()) {
    put(name + ": no misspellings\n");
    return kStatusNone;
  }
  if (!r.source.state.regular) fail(r.options.source + ": not a regular file");
  if (r.options.suggestions > 0) build_lexicon(r);
  ReviewInput in;
  in.name = r.options.source;
  in.document = &r.source.bytes;
  in.misspellings = &m;
  in.lexicon = r.options.suggestions > 0 ? &r.lexicon : nullptr;
  in.suggestions = r.options.suggestions;
  in.utf8 = utf8;
  ReviewState s;
  ReviewEnd end = review(in, s);
  if (end == ReviewEnd::kInterrupted) {
    tell(name + ": interrupted; nothing written");
    plat_exit(kStatusInterrupted);
  }
  if (end == ReviewEnd::kQuit) {
    put(name + ": nothing written\n");
    return kStatusSome;
  }
  ReviewCounts c = count_outcome(m, s);
  // The replacements chosen, each once, checked as a fix list's are.
  std::vector<std::string> chosen;
  for (const std::string& text : s.replacement)
    if (!text.empty() && std::find(chosen.begin(), chosen.end(), text) == chosen.end())
      chosen.push_back(text);
  std::vector<std::string> warnings =
      replacements_not_held(r, chosen, std::vector<std::string>(chosen.size(), r.options.source));
  if (c.replaced > 0) rewrite_document(r, corrected_document(r.source.bytes, m, s));
  std::vector<std::string> kept = kept_words(m, s);
  std::string list = shown(rewrite_list(r, kept));
  put(name + ": replaced " + count_of(c.replaced, "occurrence") + ", left " +
      std::to_string(c.left) + "\n");
  std::string names;
  for (const std::string& w : kept) names += (names.empty() ? " (" : ", ") + w;
  put(list + ": " + count_of(kept.size(), "word") + " kept" + (names.empty() ? "" : names + ")") +
      ", ready for dictupdate\n");
  write_out();
  for (const std::string& w : warnings) tell(w);
  return c.left == 0 && warnings.empty() ? kStatusNone : kStatusSome;
}

}  // namespace

int main(int argc, char** argv, char** envp) {
  start_program(argc, argv, envp);
  if (!std_out().device) {
    std_out().buffer = g_output_buffer;
    std_out().size = sizeof g_output_buffer;
  }
  try {
    Run r;
    r.options = take_options(argc, argv);
    read_source(r);
    read_alternate(r);
    read_dictionary(r);
    find_misspellings(r);
    if (at_terminal(r)) finish(review_at_terminal(r));
    finish(r.options.mode == Mode::kFix ? fix(r) : report(r));
  } catch (const std::bad_alloc&) {
    fail(plat_error_text(kErrNoMemory));
  }
}
