#include "misfix/review/screen.h"

#include <algorithm>
#include <vector>

#include "common/linescan.h"
#include "misfix/engine/display.h"
#include "misfix/review/terminal.h"
#include "unicode/case.h"

namespace misfix {

namespace {

constexpr std::size_t kCutMark = 3;       // "..." where a long line is cut
constexpr std::size_t kNarrowest = 12;    // cells kept for a line's text
using telvarn::kCtrlZ;
// The lines of an occurrence's screen besides its suggestions: the head, the
// three lines of context, the two lines of keys, the status, the prompt, and
// three blank lines between.
constexpr std::size_t kLinesBesideSuggestions = 11;
// Bytes of a line taken on each side of the occurrence, and of the
// occurrence itself: more than the widest terminal shows, and a line of
// megabytes costs no more than one of a hundred bytes.
constexpr std::size_t kContextBytes = 2048;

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

// ---- the screens ---------------------------------------------------------

// The context: the line of the occurrence, highlighted, between its
// neighbours, each cut to the width around the occurrence.
void draw_context(const ReviewSession& s, std::size_t columns, std::string& out) {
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

std::string count_line(const ReviewSession& s) {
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
    "  a     add the word to the personal dictionary: it is right everywhere",
    "  u     undo the last choice",
    "  x     save and end: rewrite the document and the list",
    "  q     end without saving (Ctrl-C: at once, without asking)",
    "  ?     this list",
    "",
    "  In a typed replacement: Backspace, Delete, Ctrl-U, the arrow keys, Home",
    "  and End edit it; Enter takes it; an empty one or Escape cancels.",
    "  One in lower case takes the occurrence's case; one the dictionaries lack",
    "  is asked about first: y takes it, Escape cancels, another key edits it.",
};

}  // namespace

std::size_t shown_suggestions(ReviewSession& s, std::size_t i) {
  std::size_t rows = screen_size().rows;
  std::size_t room = rows > kLinesBesideSuggestions + 1 ? rows - kLinesBesideSuggestions : 1;
  return std::min(suggestions_at(s, i).size(), room);
}

std::string screen(ReviewSession& s, std::string_view bottom) {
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
    line(numbers + "r type  R type for all  i leave  I leave all  k keep  a add");
    line("u undo  x save and end  q quit  ? keys");
  }
  line(s.status);
  out += bottom;
  return out;
}

void draw(ReviewSession& s, std::string_view bottom) { show(screen(s, bottom)); }

std::string plural(std::size_t n, std::string_view one, std::string_view many) {
  return std::to_string(n) + " " + std::string(n == 1 ? one : many);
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

}  // namespace misfix
