#include "misfix/pipe/ispell_pipe.h"

#include <string_view>
#include <vector>

#include "common/platform.h"
#include "common/runtime.h"
#include "markup/modes.h"
#include "misfix/engine/session.h"
#include "misfix/engine/messages.h"
#include "misfix/engine/personal.h"
#include "misfix/suggest/suggest.h"
#include "tool/messages.h"
#include "unicode/case.h"
#include "unicode/positions.h"
#include "unicode/words.h"

namespace misfix {

using namespace telvarn;

namespace {

struct PipeSession {
  Session session;  // the words taken by * and & are its learnt ones, written by #
  std::optional<markup::Mode> markup;  // the command line's, which - returns to
  bool verbose = true;
};

// Standard input, a line at a time.
struct LineReader {
  std::string buffer;
  std::size_t start = 0;  // of the first line not yet taken
  bool ended = false;
};

// The next line, without its LF (and a CR before it); false at the end of
// the input.  The answers so far are written out before the reader waits
// for more, so that a client waiting for them is never kept waiting.
bool next_line(LineReader& r, std::string& line) {
  for (;;) {
    std::size_t end = r.buffer.find('\n', r.start);
    if (end != std::string::npos || (r.ended && r.start < r.buffer.size())) {
      if (end == std::string::npos) end = r.buffer.size();
      line.assign(r.buffer, r.start, end - r.start);
      if (!line.empty() && line.back() == '\r') line.pop_back();
      r.start = end + 1;
      return true;
    }
    if (r.ended) return false;
    r.buffer.erase(0, r.start);
    r.start = 0;
    flush_standard_output();
    char chunk[1 << 16];
    std::size_t got = 0;
    int e = plat_read(kStdInHandle, chunk, sizeof chunk, &got);
    if (e == kErrInterrupted) end_in_trouble("", e);
    if (e != 0) end_in_trouble(failure_text("standard input", e), e);
    if (got == 0) r.ended = true;
    r.buffer.append(chunk, got);
  }
}

struct Run {
  std::size_t start = 0;
  std::size_t end = 0;
};

// The words of `text` for the pipe's * lines: misfix's words, a word of
// one letter too (right, as it is never checked), up to where the checker
// stops reading.
std::vector<Run> word_runs(const std::string& text) {
  std::vector<Run> runs;
  WordScan scan;
  start_word_scan(scan, std::string_view(text).substr(0, text_end(text)));
  scan.shortest = 1;
  TextWord w;
  while (next_text_word(scan, w)) runs.push_back({w.offset, w.offset + w.length});
  return runs;
}

// The result line of one misspelled occurrence; `before` is the line up to
// the text checked (a ^, or nothing).
// `walk` carries the count of characters along the line from one
// occurrence to the next, the occurrences being in line order.
void print_occurrence(PipeSession& s, const std::string& text, const Misspellings& m,
                      std::string_view line, std::size_t before, const Occurrence& occ,
                      UnitWalk& walk) {
  std::string_view word = written(text, occ);
  const Suggestions& list = suggestions_for(s.session, m.words[occ.word]);
  std::size_t offset = units_before(line, before + occ.offset, Units::kCharacters, walk);
  std::string out;
  if (list.empty()) {
    out = "# " + std::string(word) + " " + std::to_string(offset) + "\n";
  } else {
    out = "& " + std::string(word) + " " + std::to_string(list.size()) + " " +
          std::to_string(offset) + ":";
    for (std::size_t i = 0; i < list.size(); ++i) {
      out += i == 0 ? " " : ", ";
      out += with_case_of(word, list[i]);
    }
    out += "\n";
  }
  print(out);
}

// The results of a line of text: in the verbose mode a * for each word
// that is right, in turn with the misspelled ones; then the empty line.
void answer_text(PipeSession& s, std::string_view line, std::size_t before) {
  const std::string text(line.substr(before));
  Misspellings m;
  check_text(s.session, text, m);
  const std::vector<Occurrence>& occurrences = m.occurrences;
  std::size_t k = 0;
  UnitWalk walk;
  if (s.verbose) {
    for (const Run& r : word_runs(text)) {
      for (; k < occurrences.size() && occurrences[k].offset < r.start; ++k)
        print_occurrence(s, text, m, line, before, occurrences[k], walk);
      bool misspelled = false;
      for (; k < occurrences.size() && occurrences[k].offset < r.end; ++k) {
        print_occurrence(s, text, m, line, before, occurrences[k], walk);
        misspelled = true;
      }
      if (!misspelled) print("*\n");
    }
  }
  for (; k < occurrences.size(); ++k)
    print_occurrence(s, text, m, line, before, occurrences[k], walk);
  print("\n");
}

// The word of a *, & or @ command: up to the first blank.
std::string command_word(std::string_view rest) {
  std::size_t end = rest.find_first_of(" \t");
  return std::string(rest.substr(0, end));
}

// A word accepted from now on; `keep`: also written to the personal
// dictionary at the next #.  One that no list line may hold is said on
// standard error and not taken: the pipe has no answer for it.
void accept_word(PipeSession& s, std::string_view rest, bool keep) {
  std::string given = command_word(rest);
  if (given.empty()) return;
  if (keep) {
    if (std::string why = word_refused(given); !why.empty()) return warn(why + "; not added");
  }
  std::string w = folded(given);
  if (keep) learn(s.session, {w});
  else ignore(s.session, {w});
}

// The words taken by * and & written to the personal dictionary, unless
// it is left out (then they stay for the session alone).
void save_personal(PipeSession& s) {
  // The pipe has no answer for a failed save: it is said on standard error
  // and the session goes on, the words still taken as right in it.
  Addition a = save_learnt(s.session);
  if (a.error == kErrInterrupted) end_in_trouble("", a.error);
  if (!a.trouble.empty()) warn(a.trouble);
}

void answer_line(PipeSession& s, std::string_view line) {
  char first = line.empty() ? '\0' : line[0];
  std::string_view rest = line.empty() ? line : line.substr(1);
  switch (first) {
    case '^':
      answer_text(s, line, 1);
      return;
    case '*':
    case '&':
      accept_word(s, rest, true);
      return;
    case '@':
      accept_word(s, rest, false);
      return;
    case '#':
      save_personal(s);
      return;
    case '!':
      s.verbose = false;
      return;
    case '%':
      s.verbose = true;
      return;
    case '+':
      s.session.settings.markup = markup::Mode::kTex;
      return;
    case '-':
      s.session.settings.markup = s.markup;
      return;
    case '~':
      s.session.settings.markup = mode_for_type(rest, s.session.settings.markup);
      return;
    default:
      answer_text(s, line, 0);
  }
}

}  // namespace

std::string ispell_banner() {
  return "@(#) International Ispell Version 3.1.20 (but really misfix " TELVARN_VERSION ")\n";
}

std::optional<markup::Mode> mode_for_type(std::string_view name,
                                          std::optional<markup::Mode> current) {
  while (!name.empty() && (name.back() == ' ' || name.back() == '\t')) name.remove_suffix(1);
  if (!name.empty() && name[0] == '.') name.remove_prefix(1);
  if (std::optional<markup::Mode> mode = markup::mode_for_ispell_type(name)) return mode;
  return current;
}

int run_ispell_pipe(const Options& options) {
  PipeSession s;
  s.markup = options.markup;
  // The lists read before the banner: without them there is no session.
  if (ListTrouble t = open_session(s.session, session_settings(options)); any_trouble(t))
    end_in_trouble(t.message, t.error);
  print(ispell_banner());
  LineReader reader;
  std::string line;
  while (next_line(reader, line)) answer_line(s, line);
  return kExitClean;
}

}  // namespace misfix
