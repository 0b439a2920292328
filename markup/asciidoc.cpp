// AsciiDoc: paragraphs, titles, lists, tables and quotes are prose;
// attribute entries, comments, listing, literal, passthrough and source
// blocks, literal paragraphs, block attribute lines, block macros
// (image::, include::), inline literals (`x`, +x+), attribute references
// ({name}) and cross references' ids (<<id,text>>) are not.
#include "markup/scan.h"

namespace markup::detail {

namespace {

// The styles that make the paragraph after a block attribute line code.
constexpr std::string_view kCodeStyles[] = {"source", "listing", "literal", "pass", "stem",
                                            "latexmath", "asciimath"};

// The end of a line but its trailing blanks.
std::size_t trimmed_end(std::string_view t, const Line& l) {
  std::size_t e = l.end;
  while (e > l.begin && is_blank(t[e - 1])) --e;
  return e;
}

// A delimiter line: four or more of one byte, nothing else.  Its byte, or 0.
char delimiter(std::string_view t, const Line& l) {
  std::size_t e = trimmed_end(t, l);
  if (e - l.begin < 4) return 0;
  char c = t[l.begin];
  for (std::size_t i = l.begin; i < e; ++i)
    if (t[i] != c) return 0;
  return c;
}

// Blocks whose contents are code or comment: listing, literal,
// passthrough, comment.
bool code_delimiter(char c) { return c == '-' || c == '.' || c == '+' || c == '/'; }

// ":name: value" or ":name!:", at the line's start.
bool attribute_entry(std::string_view t, const Line& l) {
  if (l.begin >= l.end || t[l.begin] != ':') return false;
  std::size_t k = l.begin + 1;
  if (k < l.end && t[k] == '!') ++k;
  std::size_t name = k;
  while (k < l.end && (is_alnum(t[k]) || t[k] == '-' || t[k] == '_')) ++k;
  if (k < l.end && t[k] == '!') ++k;
  return k > name && k < l.end && t[k] == ':';
}

// "name::target[...]" alone on its line: image::, include::, video::, toc::.
bool block_macro(std::string_view t, const Line& l) {
  std::size_t k = l.begin;
  while (k < l.end && (is_alnum(t[k]) || t[k] == '-' || t[k] == '_')) ++k;
  if (k == l.begin || t.compare(k, 2, "::") != 0) return false;
  std::size_t e = trimmed_end(t, l);
  return e > k && t[e - 1] == ']';
}

// "[...]" alone on its line: a block's attributes, id or style.  Whether its
// style makes the next paragraph code.
bool attribute_line(std::string_view t, const Line& l, bool* code) {
  std::size_t e = trimmed_end(t, l);
  if (e - l.begin < 2 || t[l.begin] != '[' || t[e - 1] != ']') return false;
  if (l.begin + 1 < e && t[l.begin + 1] == '[') return true;  // [[anchor]]
  std::size_t k = l.begin + 1;
  while (k < e && t[k] != ',' && t[k] != ']' && t[k] != '#' && t[k] != '.' && t[k] != '%') ++k;
  std::string_view style = t.substr(l.begin + 1, k - l.begin - 1);
  *code = false;
  for (std::string_view c : kCodeStyles)
    if (style == c) *code = true;
  return true;
}

// The end of a span from `at` that `closer` closes within [at + 1, end),
// just after the closer; kNone when it is not closed there.
std::size_t span_end(std::string_view t, std::size_t at, char closer, std::size_t end) {
  std::size_t close = find_before(t, closer, at + 1, end);
  return close == kNone || close == at + 1 ? kNone : close + 1;
}

// The inline markup of a prose line [at, end).
void skip_inline(Scan& s, std::size_t at, std::size_t end) {
  std::string_view t = s.text;
  bool braces_closed = true;  // no "}" is left once a search for one fails
  while (at < end) {
    char c = t[at];
    std::size_t e = kNone;
    if (c == '`' || c == '+') {
      std::size_t from = at;
      while (from + 1 < end && t[from + 1] == c) ++from;  // ``x``, ++x++, +++x+++
      e = span_end(t, from, c, end);
      if (e != kNone)
        while (e < end && t[e] == c) ++e;
    } else if (c == '{' && braces_closed && at + 1 < end && is_ascii_letter(t[at + 1])) {
      e = span_end(t, at, '}', end);
      braces_closed = e != kNone;
    } else if (c == '<' && at + 1 < end && t[at + 1] == '<') {  // <<id>> or <<id,text>>
      std::size_t k = at + 2;
      while (k < end && t[k] != ',' && t[k] != '>' && !is_blank(t[k])) ++k;
      e = k;
    }
    if (e == kNone) {
      ++at;
      continue;
    }
    skip(s, at, e);
    at = e;
  }
}

}  // namespace

void skip_asciidoc(Scan& s) {
  std::string_view t = s.text;
  bool code_next = false;    // a [source] or like line came before
  bool paragraph = false;    // the line before was one of a paragraph
  for (std::size_t at = 0; at < t.size();) {
    Line l = line_at(t, at);
    if (blank_line(t, l)) {
      paragraph = false;
      at = l.next;
      continue;
    }
    if (char d = delimiter(t, l)) {
      std::size_t open = trimmed_end(t, l) - l.begin;
      std::size_t close = l.next;
      bool found = false;
      if (code_delimiter(d) || code_next) {
        for (; close < t.size();) {  // to the same delimiter line
          Line c = line_at(t, close);
          close = c.next;
          if (delimiter(t, c) == d && trimmed_end(t, c) - c.begin == open) {
            found = true;
            break;
          }
          if (c.next == c.begin) break;
        }
        skip(s, l.begin, found ? close : t.size());
        at = found ? close : t.size();
      } else {
        skip(s, l.begin, l.end);  // an example, sidebar, quote or open block: prose
        at = l.next;
      }
      code_next = paragraph = false;
      continue;
    }
    bool code_style = false;
    if (!paragraph && (t.compare(l.begin, 2, "//") == 0 || attribute_entry(t, l) ||
                       block_macro(t, l) || attribute_line(t, l, &code_style))) {
      skip(s, l.begin, l.end);
      code_next = code_style;
      at = l.next;
      continue;
    }
    if (!paragraph && (code_next || is_blank(t[l.begin]))) {
      // A source paragraph, or a literal one (indented): to its blank line.
      std::size_t e = l.begin;
      for (Line p = l; e < t.size() && !blank_line(t, p); p = line_at(t, e)) {
        e = p.next;
        if (p.next == p.begin) break;
      }
      skip(s, l.begin, e);
      code_next = false;
      at = e;
      continue;
    }
    if (t.compare(l.begin, 2, "//") == 0) {
      skip(s, l.begin, l.end);
    } else {
      skip_inline(s, l.begin, l.end);
    }
    // A section title ("== Name") or a block title (".Name") stands alone:
    // what follows it starts afresh.
    std::size_t marks = l.begin;
    while (marks < l.end && t[marks] == '=') ++marks;
    bool title = (marks > l.begin && marks < l.end && is_blank(t[marks])) ||
                 (t[l.begin] == '.' && l.begin + 1 < l.end && is_alnum(t[l.begin + 1]));
    paragraph = !title;
    code_next = false;
    at = l.next;
  }
}

}  // namespace markup::detail
