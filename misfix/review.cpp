#include "misfix/review.h"

#include <algorithm>
#include <string_view>
#include <unordered_map>

#include "common/platform.h"
#include "misfix/terminal.h"

namespace misfix {

namespace {

constexpr std::size_t kMostNumbered = 9;  // the keys 1 to 9
constexpr std::size_t kCutMark = 3;       // "..." where a long line is cut
constexpr std::size_t kNarrowest = 12;    // cells kept for a line's text
constexpr unsigned char kCtrlZ = 0x1A;
// The lines of an occurrence's screen besides its suggestions: the head, the
// three lines of context, the two lines of keys, the status, the prompt, and
// three blank lines between.
constexpr std::size_t kLinesBesideSuggestions = 11;
// Bytes of a line taken on each side of the occurrence, and of the
// occurrence itself: more than the widest terminal shows, and a line of
// megabytes costs no more than one of a hundred bytes.
constexpr std::size_t kContextBytes = 2048;
// Bytes of a word named in the head, a prompt or a message.
constexpr std::size_t kLongestNamedWord = 40;

// ---- the choices -----------------------------------------------------------

// Keeps the further words of the run of occurrence `at`, so that the list
// learns the whole run; `next` walks m.inner in step with the occurrences.
void keep_inner_words(const Misspellings& m, ReviewState& s, std::size_t at, std::size_t& next) {
  while (next < m.inner.size() && m.inner[next].occurrence < at) ++next;
  for (; next < m.inner.size() && m.inner[next].occurrence == at; ++next)
    s.kept[m.inner[next].word] = true;
}

// Marks every remaining occurrence of the word of occurrence `at`; a word
// kept keeps the further words of its long runs too.
void decide_rest_of_word(const Misspellings& m, ReviewState& s, std::size_t at,
                         const std::string* text, bool keep) {
  std::uint32_t word = m.occurrences[at].word;
  std::size_t next_inner = 0;
  for (std::size_t j = at; j < m.occurrences.size(); ++j) {
    if (m.occurrences[j].word != word) continue;
    if (keep) {
      s.kept[word] = true;
      keep_inner_words(m, s, j, next_inner);
    }
    if (s.decided[j]) continue;
    s.decided[j] = true;
    if (text != nullptr) s.replacement[j] = *text;
  }
}

void apply_choice(const Misspellings& m, ReviewState& s, const Choice& c) {
  switch (c.kind) {
    case ChoiceKind::kReplace:
      s.replacement[c.at] = c.text;
      s.decided[c.at] = true;
      break;
    case ChoiceKind::kReplaceAll:
      decide_rest_of_word(m, s, c.at, &c.text, false);
      break;
    case ChoiceKind::kLeave:
      s.decided[c.at] = true;
      break;
    case ChoiceKind::kLeaveAll:
      decide_rest_of_word(m, s, c.at, nullptr, false);
      break;
    case ChoiceKind::kKeep:
      decide_rest_of_word(m, s, c.at, nullptr, true);
      break;
  }
}

// ---- the document around an occurrence -----------------------------------

struct LineSpan {
  std::size_t start = 0;
  std::size_t end = 0;  // before its line end
  bool present = false;
};

bool line_end_byte(char c) { return c == '\r' || c == '\n'; }

// The line holding offset `at`, and the lines before and after it; the text
// ends at a Ctrl-Z.
void lines_around(const std::string& d, std::size_t at, LineSpan& before, LineSpan& here,
                  LineSpan& after) {
  std::size_t text_end = d.find(char(kCtrlZ), at);
  if (text_end == std::string::npos) text_end = d.size();
  here.present = true;
  here.start = at;
  while (here.start > 0 && !line_end_byte(d[here.start - 1])) --here.start;
  here.end = at;
  while (here.end < text_end && !line_end_byte(d[here.end])) ++here.end;

  before.present = here.start > 0;
  if (before.present) {
    before.end = here.start - 1;
    if (d[before.end] == '\n' && before.end > 0 && d[before.end - 1] == '\r') --before.end;
    before.start = before.end;
    while (before.start > 0 && !line_end_byte(d[before.start - 1])) --before.start;
  }

  std::size_t next = here.end;
  if (next < text_end) {
    next += d[next] == '\r' && next + 1 < text_end && d[next + 1] == '\n' ? 2 : 1;
  }
  after.present = next < text_end;
  if (after.present) {
    after.start = after.end = next;
    while (after.end < text_end && !line_end_byte(d[after.end])) ++after.end;
  }
}

// Cells before byte `offset` of a line, and of the whole line.
std::size_t cells_before(const std::vector<Glyph>& g, std::size_t offset) {
  std::size_t cells = 0;
  for (const Glyph& x : g) {
    if (x.offset >= offset) break;
    cells += x.width;
  }
  return cells;
}

// The first cell of a line to show in `room` cells so that cells [a, b)
// stay in view: the whole line when it fits, otherwise a window around
// them, marked "..." where it is cut.
std::size_t window_start(std::size_t total, std::size_t a, std::size_t b, std::size_t room) {
  if (total <= room) return 0;
  std::size_t inner = room > 2 * kCutMark ? room - 2 * kCutMark : 0;
  std::size_t len = b - a;
  std::size_t lead = len >= inner ? kCutMark : std::max(kCutMark, (inner - len) / 2);
  std::size_t first = a > lead ? a - lead : 0;
  return std::min(first, total - room);
}

// Cells [first, first + room) of a line, the bytes [hs, he) of it in
// reverse video.
std::string render_line(std::string_view line, std::size_t hs, std::size_t he,
                        std::size_t first, std::size_t room, bool utf8) {
  std::vector<Glyph> g = glyphs(line, utf8);
  std::size_t total = 0;
  for (const Glyph& x : g) total += x.width;
  bool cut_left = std::min(first, total) > 0;
  bool cut_right = total > first + room;
  std::size_t lo = first + (cut_left ? kCutMark : 0);
  std::size_t hi = first + room - (cut_right ? kCutMark : 0);
  std::string out = cut_left ? "..." : "";
  bool lit = false;
  std::size_t cell = 0;
  for (const Glyph& x : g) {
    std::size_t from = cell, to = cell + x.width;
    cell = to;
    if (to <= lo || from >= hi) continue;
    if (from < lo || to > hi) {  // half in view: blanks keep the columns
      out.append(std::min(to, hi) - std::max(from, lo), ' ');
      continue;
    }
    bool on = x.offset >= hs && x.offset < he;
    if (on != lit) {
      out += on ? kReverse : kReverseOff;
      lit = on;
    }
    out += x.shown;
  }
  if (lit) out += kReverseOff;
  if (cut_right) out += "...";
  return out;
}

// Text of our own (already safe) cut to the screen's width; a UTF-8
// continuation byte takes no cell.
std::string fit(std::string_view text, std::size_t columns) {
  std::size_t cells = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if ((static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) continue;
    if (++cells > columns) return std::string(text.substr(0, i));
  }
  return std::string(text);
}

std::string plural(std::size_t n, std::string_view one, std::string_view many) {
  return std::to_string(n) + " " + std::string(n == 1 ? one : many);
}

// ---- the session ---------------------------------------------------------

enum class Edit { kDone, kCancelled, kInterrupted };

struct Session {
  const ReviewInput* in = nullptr;
  const Misspellings* m = nullptr;
  std::vector<Choice> choices;
  ReviewState state;
  std::size_t at = 0;                         // the occurrence shown
  std::vector<std::size_t> word_rank;         // by word: its place in document order
  std::vector<std::size_t> occurrence_rank;   // by occurrence: which of its word's
  std::vector<std::size_t> occurrences_of;    // by word
  std::size_t words_seen = 0;
  std::vector<std::vector<std::string_view>> suggestions;  // by word
  std::vector<bool> suggested;
  // Of the long runs, by occurrence: looked for the whole run.
  std::unordered_map<std::size_t, std::vector<std::string_view>> run_suggestions;
  std::string status;                         // a line under the keys
  bool help = false;                          // the key list is shown
};

void start_session(Session& s, const ReviewInput& in) {
  s.in = &in;
  s.m = in.misspellings;
  const Misspellings& m = *s.m;
  s.state = replay(m, {});
  s.word_rank.assign(m.words.size(), 0);
  s.occurrences_of.assign(m.words.size(), 0);
  s.occurrence_rank.assign(m.occurrences.size(), 0);
  for (std::size_t i = 0; i < m.occurrences.size(); ++i) {
    std::uint32_t w = m.occurrences[i].word;
    if (s.word_rank[w] == 0) s.word_rank[w] = ++s.words_seen;
    s.occurrence_rank[i] = ++s.occurrences_of[w];
  }
  s.suggestions.assign(m.words.size(), {});
  s.suggested.assign(m.words.size(), false);
  s.at = next_undecided(m, s.state);
}

std::vector<std::string_view> look_for_suggestions(const Session& s, std::string_view word) {
  std::size_t limit = std::min(s.in->suggestions, kMostNumbered);
  if (s.in->lexicon == nullptr || limit == 0) return {};
  return suggest(*s.in->lexicon, word, limit);
}

// The suggestions for occurrence `i`: its word's, or, for a long run, the
// whole run's.
const std::vector<std::string_view>& suggestions_at(Session& s, std::size_t i) {
  const Occurrence& o = s.m->occurrences[i];
  if (long_run(o)) {
    auto found = s.run_suggestions.find(i);
    if (found == s.run_suggestions.end())
      found = s.run_suggestions.emplace(i, look_for_suggestions(s, folded_run(*s.in->document, o)))
                  .first;
    return found->second;
  }
  if (!s.suggested[o.word]) {
    s.suggestions[o.word] = look_for_suggestions(s, s.m->words[o.word]);
    s.suggested[o.word] = true;
  }
  return s.suggestions[o.word];
}

// How many of the occurrence's suggestions are shown, and can be chosen by
// number: as many as the terminal's height leaves room for, at least one.
std::size_t shown_suggestions(Session& s, std::size_t i) {
  std::size_t rows = screen_size().rows;
  std::size_t room = rows > kLinesBesideSuggestions + 1 ? rows - kLinesBesideSuggestions : 1;
  return std::min(suggestions_at(s, i).size(), room);
}

std::string_view written_at(const Session& s, std::size_t i) {
  return written(*s.in->document, s.m->occurrences[i]);
}

// The occurrence as the head, a prompt or a message names it: safe, and
// cut when it is very long.
std::string named(const Session& s, std::size_t i) {
  std::string_view w = written_at(s, i);
  if (w.size() <= kLongestNamedWord) return safe_text(w, s.in->utf8);
  return safe_text(w.substr(0, kLongestNamedWord), s.in->utf8) + "...";
}

std::string safe(const Session& s, std::string_view text) { return safe_text(text, s.in->utf8); }

// The context: the line of the occurrence, highlighted, between its
// neighbours, each cut to the width around the occurrence.
void draw_context(const Session& s, std::size_t columns, std::string& out) {
  const std::string& d = *s.in->document;
  const Occurrence& o = s.m->occurrences[s.at];
  LineSpan before, here, after;
  lines_around(d, o.offset, before, here, after);
  // Only the bytes around the occurrence are drawn; the neighbours are cut
  // at the same distance from their starts, so that the columns stay.
  std::size_t skip = o.offset - here.start > kContextBytes ? o.offset - here.start - kContextBytes : 0;
  std::size_t keep = o.offset - here.start - skip + std::min(o.length, kContextBytes) + kContextBytes;
  for (LineSpan* span : {&before, &here, &after}) {
    span->start = std::min(span->start + skip, span->end);
    span->end = std::min(span->end, span->start + keep);
  }
  std::size_t digits = std::to_string(o.line + 1).size();
  std::size_t gutter = std::max<std::size_t>(digits, 2) + 2;  // " 3: "
  std::size_t room = columns > gutter + kNarrowest ? columns - gutter : kNarrowest;
  std::string_view line(d.data() + here.start, here.end - here.start);
  std::vector<Glyph> g = glyphs(line, s.in->utf8);
  std::size_t hs = o.offset - here.start, he = std::min(hs + o.length, line.size());
  std::size_t total = cells_before(g, line.size());
  std::size_t first = window_start(total, cells_before(g, hs), cells_before(g, he), room);
  auto one = [&](const LineSpan& span, std::size_t number, bool lit) {
    std::string n = std::to_string(number);
    out.append(gutter - 2 - n.size(), ' ');
    out += n;
    out += ": ";
    std::string_view text(d.data() + span.start, span.end - span.start);
    out += render_line(text, lit ? hs : 0, lit ? he : 0, first, room, s.in->utf8);
    out += "\r\n";
  };
  if (before.present) one(before, o.line - 1, false);
  one(here, o.line, true);
  if (after.present) one(after, o.line + 1, false);
}

std::string count_line(const Session& s) {
  ReviewCounts c = count_outcome(*s.m, s.state);
  return "  " + plural(c.replaced, "occurrence", "occurrences") + " replaced, " +
         std::to_string(c.left) + " left, " + plural(c.kept, "word", "words") + " kept";
}

constexpr std::string_view kKeyList[] = {
    "  1-9   replace this occurrence with that suggestion",
    "  r     type a replacement for this occurrence",
    "  R     type a replacement for every remaining occurrence of the word",
    "  i     leave this occurrence as it is",
    "  I     leave every occurrence of the word (it leaves the list too)",
    "  k     keep the word: it is right, and it stays in the list for dictupdate",
    "  u     undo the last choice",
    "  x     save and end: rewrite the document and the list",
    "  q     end without saving (Ctrl-C: at once, without asking)",
    "  ?     this list",
    "",
    "  In a typed replacement: Backspace, Delete, Ctrl-U, the arrow keys, Home",
    "  and End edit it; Enter takes it; an empty one or Escape cancels.",
};

// The whole screen, ending with `bottom` (the prompt, or the line being
// typed) where the cursor stays.
std::string screen(Session& s, std::string_view bottom) {
  ScreenSize size = screen_size();
  const Misspellings& m = *s.m;
  std::string out(kClearScreen);
  auto line = [&](std::string_view text) {
    out += fit(text, size.columns);
    out += "\r\n";
  };
  if (s.help) {
    line("misfix: the keys");
    line("");
    for (std::string_view k : kKeyList) line(k);
    line("");
    out += fit("Press any key to go back.", size.columns);
    return out;
  }
  if (s.at == m.occurrences.size()) {
    line(safe(s, s.in->name) + ": every misspelling reviewed");
    line("");
    line(count_line(s));
    line("");
    line("x save and end  u undo  q quit without saving  ? keys");
  } else {
    const Occurrence& o = m.occurrences[s.at];
    std::string head = safe(s, s.in->name) + ":" + std::to_string(o.line) + ":" +
                       std::to_string(o.column) + ": " + named(s, s.at) +
                       "   word " + std::to_string(s.word_rank[o.word]) + " of " +
                       std::to_string(s.words_seen) + ", " +
                       ordinal(s.occurrence_rank[s.at]) + " of " +
                       std::to_string(s.occurrences_of[o.word]);
    line(head);
    line("");
    draw_context(s, size.columns, out);
    line("");
    const auto& sug = suggestions_at(s, s.at);
    std::size_t shown = shown_suggestions(s, s.at);
    if (sug.empty()) line("  (no suggestions)");
    for (std::size_t i = 0; i < shown; ++i)
      line("  " + std::to_string(i + 1) + "  " + safe(s, with_case_of(written_at(s, s.at), sug[i])));
    line("");
    std::string numbers = shown == 0 ? "" : shown == 1 ? "1 replace  " :
                          "1-" + std::to_string(shown) + " replace  ";
    line(numbers + "r type  R type for all  i leave  I leave all  k keep");
    line("u undo  x save and end  q quit  ? keys");
  }
  line(s.status);
  out += bottom;
  return out;
}

void draw(Session& s, std::string_view bottom = "> ") { show(screen(s, bottom)); }

// Reads a replacement at the bottom line.  Enter takes it; Escape or an
// empty one cancels.
Edit edit_line(Session& s, std::string_view prompt, std::string& text) {
  text.clear();
  std::size_t cursor = 0;
  bool utf8 = s.in->utf8;
  auto continuation = [&](std::size_t i) {
    return utf8 && i < text.size() && (static_cast<unsigned char>(text[i]) & 0xC0) == 0x80;
  };
  auto bottom = [&]() {
    std::string b(prompt);
    b += safe_text(text, utf8);
    b += kClearToEnd;
    b += "\r";
    std::size_t to = shown_width(prompt, utf8) + shown_width(text.substr(0, cursor), utf8);
    if (to > 0) b += "\x1b[" + std::to_string(to) + "C";
    return b;
  };
  draw(s, bottom());
  for (;;) {
    Key k = read_key();
    switch (k.kind) {
      case KeyKind::kInterrupt: return Edit::kInterrupted;
      case KeyKind::kEscape: return Edit::kCancelled;
      case KeyKind::kEnter: return text.empty() ? Edit::kCancelled : Edit::kDone;
      case KeyKind::kRedraw: draw(s, bottom()); continue;
      case KeyKind::kByte:
        text.insert(text.begin() + std::ptrdiff_t(cursor), char(k.byte));
        ++cursor;
        break;
      case KeyKind::kBackspace:
        while (cursor > 0) {
          text.erase(--cursor, 1);
          if (!continuation(cursor)) break;
        }
        break;
      case KeyKind::kDelete:
        if (cursor < text.size()) {
          std::size_t end = cursor + 1;
          while (continuation(end)) ++end;
          text.erase(cursor, end - cursor);
        }
        break;
      case KeyKind::kKillLine:
        text.erase(0, cursor);
        cursor = 0;
        break;
      case KeyKind::kLeft:
        while (cursor > 0 && continuation(--cursor)) {
        }
        break;
      case KeyKind::kRight:
        if (cursor < text.size())
          for (++cursor; continuation(cursor); ++cursor) {
          }
        break;
      case KeyKind::kHome: cursor = 0; break;
      case KeyKind::kEnd: cursor = text.size(); break;
      case KeyKind::kOther: continue;
    }
    show("\r" + bottom());
  }
}

void choose(Session& s, ChoiceKind kind, std::string text = {}) {
  Choice c{kind, s.at, std::move(text)};
  apply_choice(*s.m, s.state, c);
  s.choices.push_back(std::move(c));
  s.at = next_undecided(*s.m, s.state);
}

std::string describe(const Session& s, const Choice& c) {
  std::string word = named(s, c.at);
  switch (c.kind) {
    case ChoiceKind::kReplace: return word + " -> " + safe(s, c.text);
    case ChoiceKind::kReplaceAll: return "every " + word + " -> " + safe(s, c.text);
    case ChoiceKind::kLeave: return word + " left";
    case ChoiceKind::kLeaveAll: return "every " + word + " left";
    case ChoiceKind::kKeep: return word + " kept";
  }
  return {};
}

void undo(Session& s) {
  if (s.choices.empty()) {
    s.status = "Nothing to undo.";
    return;
  }
  s.status = "Undone: " + describe(s, s.choices.back());
  s.choices.pop_back();
  s.state = replay(*s.m, s.choices);
  s.at = next_undecided(*s.m, s.state);
}

// True when the user confirms ending without saving.
bool confirm_quit(Session& s, bool* interrupted) {
  if (s.choices.empty()) return true;
  s.status = "End without saving " + plural(s.choices.size(), "choice", "choices") + "? (y/n)";
  for (;;) {
    draw(s);
    Key k = read_key();
    if (k.kind == KeyKind::kRedraw) continue;
    if (k.kind == KeyKind::kInterrupt) *interrupted = true;
    s.status.clear();
    return k.kind == KeyKind::kInterrupt || (k.kind == KeyKind::kByte && (k.byte == 'y' || k.byte == 'Y'));
  }
}

// A typed replacement for the occurrence shown, or for all that remain of
// its word.
Edit typed_choice(Session& s, bool every) {
  std::string word = named(s, s.at);
  std::string prompt = every ? "Replace every remaining " + word + " with: "
                             : "Replace " + word + " with: ";
  std::string text;
  Edit e = edit_line(s, prompt, text);
  if (e == Edit::kDone) choose(s, every ? ChoiceKind::kReplaceAll : ChoiceKind::kReplace, text);
  if (e == Edit::kCancelled) s.status = "Cancelled.";
  return e;
}

ReviewEnd walk(Session& s) {
  draw(s);
  for (;;) {
    Key k = read_key();
    if (k.kind == KeyKind::kInterrupt) return ReviewEnd::kInterrupted;
    if (s.help) {
      s.help = k.kind == KeyKind::kRedraw;
      draw(s);
      continue;
    }
    if (k.kind != KeyKind::kByte) {
      if (k.kind == KeyKind::kRedraw) draw(s);
      continue;
    }
    bool done = s.at == s.m->occurrences.size();
    unsigned char c = k.byte;
    s.status.clear();
    if (c == 'x') return ReviewEnd::kSave;
    if (c == 'q') {
      bool interrupted = false;
      if (confirm_quit(s, &interrupted))
        return interrupted ? ReviewEnd::kInterrupted : ReviewEnd::kQuit;
    } else if (c == 'u') {
      undo(s);
    } else if (c == '?') {
      s.help = true;
    } else if (done) {
      s.status = "Every misspelling is reviewed: x saves, u undoes, q ends without saving.";
    } else if (c >= '1' && c <= '9') {
      const auto& sug = suggestions_at(s, s.at);
      std::size_t shown = shown_suggestions(s, s.at);
      std::size_t n = std::size_t(c - '1');
      if (n < shown)
        choose(s, ChoiceKind::kReplace, with_case_of(written_at(s, s.at), sug[n]));
      else
        s.status = shown == 0 ? "No suggestions: r types a replacement."
                              : "Only " + plural(shown, "suggestion", "suggestions") + " shown.";
    } else if (c == 'r' || c == 'R') {
      if (typed_choice(s, c == 'R') == Edit::kInterrupted) return ReviewEnd::kInterrupted;
    } else if (c == 'i') {
      choose(s, ChoiceKind::kLeave);
    } else if (c == 'I') {
      choose(s, ChoiceKind::kLeaveAll);
    } else if (c == 'k') {
      choose(s, ChoiceKind::kKeep);
    } else {
      s.status = "No such key; ? lists the keys.";
    }
    draw(s);
  }
}

}  // namespace

ReviewState replay(const Misspellings& m, const std::vector<Choice>& choices) {
  ReviewState s;
  s.replacement.assign(m.occurrences.size(), std::string());
  s.decided.assign(m.occurrences.size(), false);
  s.kept.assign(m.words.size(), false);
  for (const Choice& c : choices) apply_choice(m, s, c);
  return s;
}

std::size_t next_undecided(const Misspellings& m, const ReviewState& s) {
  for (std::size_t i = 0; i < m.occurrences.size(); ++i)
    if (!s.decided[i]) return i;
  return m.occurrences.size();
}

std::string corrected_document(const std::string& document, const Misspellings& m,
                               const ReviewState& s) {
  std::string out;
  out.reserve(document.size());
  std::size_t copied = 0;  // the document's bytes before this are in `out`
  for (std::size_t i = 0; i < m.occurrences.size(); ++i) {
    const Occurrence& o = m.occurrences[i];
    if (s.replacement[i].empty()) continue;
    out.append(document, copied, o.offset - copied);
    out += s.replacement[i];
    copied = o.offset + o.length;
  }
  out.append(document, copied, std::string::npos);
  return out;
}

std::vector<std::string> kept_words(const Misspellings& m, const ReviewState& s) {
  std::vector<std::string> words;
  for (std::size_t w = 0; w < m.words.size(); ++w)
    if (s.kept[w]) words.push_back(m.words[w]);
  return words;
}

ReviewCounts count_outcome(const Misspellings& m, const ReviewState& s) {
  ReviewCounts c;
  for (std::size_t i = 0; i < m.occurrences.size(); ++i) {
    const Occurrence& o = m.occurrences[i];
    if (!s.replacement[i].empty()) ++c.replaced;
    else if (!s.kept[o.word]) ++c.left;
  }
  for (bool k : s.kept) c.kept += k ? 1 : 0;
  return c;
}

std::string ordinal(std::size_t n) {
  std::string_view suffix = "th";
  if (n % 100 < 11 || n % 100 > 13) {
    if (n % 10 == 1) suffix = "st";
    else if (n % 10 == 2) suffix = "nd";
    else if (n % 10 == 3) suffix = "rd";
  }
  return std::to_string(n) + std::string(suffix);
}

ReviewEnd review(const ReviewInput& in, ReviewState& state) {
  Session s;
  start_session(s, in);
  if (int e = telvarn::plat_terminal_begin()) {
    std::string m = "misfix: terminal: " + telvarn::plat_failure_text(e) + "\n";
    telvarn::plat_write(telvarn::kStdErrHandle, m.data(), m.size());
    telvarn::plat_exit(2);
  }
  ReviewEnd end = walk(s);
  show("\r\n");
  telvarn::plat_terminal_end();
  state = std::move(s.state);
  return end;
}

}  // namespace misfix
