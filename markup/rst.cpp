// reStructuredText: paragraphs, titles, lists and the text of links are
// prose; directives with their options and, but for the admonitions, their
// contents, comments, link targets, literal blocks (after "::"), inline
// literals, roles with their text, substitutions and the addresses of links
// are not.
#include "markup/scan.h"

namespace markup::detail {

namespace {

// Directives whose contents are prose, as a paragraph's would be; every
// other directive's contents are code, paths or data.
constexpr std::string_view kProseDirectives[] = {
    "admonition", "attention", "caution",  "danger",  "epigraph", "error",      "highlights",
    "hint",       "important", "note",     "pull-quote", "rubric", "seealso",   "sidebar",
    "tip",        "topic",     "warning",  "deprecated", "versionadded", "versionchanged"};

// The longest role name looked for, so that a line of colons is read once.
constexpr std::size_t kRoleNameLimit = 40;

bool prose_directive(std::string_view name) {
  for (std::string_view d : kProseDirectives)
    if (d == name) return true;
  return false;
}

std::size_t indent_of(std::string_view t, const Line& l) { return first_nonblank(t, l) - l.begin; }

// The end of the block indented deeper than `indent` that follows the line
// ending at `from`: blank lines inside it belong to it; the start of the
// first line at `indent` or less.
std::size_t indented_block_end(std::string_view t, std::size_t from, std::size_t indent) {
  std::size_t end = from;
  for (std::size_t at = from; at < t.size();) {
    Line l = line_at(t, at);
    if (!blank_line(t, l)) {
      if (indent_of(t, l) <= indent) break;
      end = l.next;
    }
    at = l.next;
  }
  return end;
}

bool role_name_char(char c) { return is_alnum(c) || c == ':' || c == '-' || c == '_' || c == '.' || c == '+'; }

// The inline markup of a prose line [at, end): ``literals``, :roles:`text`,
// |substitutions|, and the <address> of `text <address>`_.
void skip_inline(Scan& s, std::size_t at, std::size_t end) {
  std::string_view t = s.text;
  while (at < end) {
    char c = t[at];
    if (c == '`' && at + 1 < end && t[at + 1] == '`') {
      std::size_t close = at + 2;
      while ((close = find_before(t, '`', close, end)) != kNone && (close + 1 >= end || t[close + 1] != '`'))
        ++close;
      std::size_t e = close == kNone ? end : close + 2;
      skip(s, at, e);
      at = e;
    } else if (c == '`') {
      std::size_t close = find_before(t, '`', at + 1, end);
      if (close == kNone) return;
      if (close > at + 1 && t[close - 1] == '>') {
        std::size_t open = close - 1;
        while (open > at && t[open] != '<') --open;
        if (open > at) skip(s, open, close);
      }
      at = close + 1;
    } else if (c == ':' && (at == 0 || !is_alnum(t[at - 1]))) {
      std::size_t k = at + 1;
      while (k < end && k - at <= kRoleNameLimit && role_name_char(t[k])) ++k;
      // ":name:`" ends with the colon just before the backtick.
      if (k < end && t[k] == '`' && k > at + 2 && t[k - 1] == ':') {
        std::size_t close = find_before(t, '`', k + 1, end);
        std::size_t e = close == kNone ? end : close + 1;
        skip(s, at, e);
        at = e;
      } else {
        at = k > at + 1 ? k : at + 1;
      }
    } else if (c == '|' && at + 1 < end && !is_blank(t[at + 1])) {
      std::size_t close = find_before(t, '|', at + 1, end);
      if (close == kNone) return;
      skip(s, at, close + 1);
      at = close + 1;
    } else {
      ++at;
    }
  }
}

// A line of explicit markup: ".. " or ".." alone at the line's indent.
bool explicit_markup(std::string_view t, const Line& l, std::size_t first) {
  return t.compare(first, 2, "..") == 0 && (first + 2 == l.end || is_blank(t[first + 2]));
}

// The explicit markup at line `l`: a directive, a footnote or citation, a
// link target or a comment.  Where the reading goes on.
std::size_t skip_explicit_markup(Scan& s, const Line& l, std::size_t first) {
  std::string_view t = s.text;
  std::size_t indent = first - l.begin;
  std::size_t k = first + 2;
  while (k < l.end && is_blank(t[k])) ++k;
  std::size_t block_end = indented_block_end(t, l.next, indent);
  if (k < l.end && t[k] == '[') {  // a footnote or citation: its text is prose
    std::size_t close = find_before(t, ']', k, l.end);
    std::size_t e = close == kNone ? l.end : close + 1;
    skip(s, l.begin, e);
    skip_inline(s, e, l.end);
    return l.next;
  }
  if (k < l.end && t[k] == '|') {  // ".. |name| directive::"
    std::size_t close = find_before(t, '|', k + 1, l.end);
    k = close == kNone ? l.end : close + 1;
    while (k < l.end && is_blank(t[k])) ++k;
  }
  std::size_t name = k;
  while (k < l.end && (is_alnum(t[k]) || t[k] == '-' || t[k] == '_' || t[k] == ':' || t[k] == '.') &&
         t.compare(k, 2, "::") != 0)
    ++k;
  bool directive = k > name && t.compare(k, 2, "::") == 0;
  if (!directive || !prose_directive(t.substr(name, k - name))) {
    skip(s, l.begin, block_end);  // a comment, a target, or code and data
    return block_end;
  }
  skip(s, l.begin, l.end);
  // The options, ":name: value", right under the directive.
  std::size_t at = l.next;
  for (; at < block_end; at = line_at(t, at).next) {
    Line o = line_at(t, at);
    std::size_t f = first_nonblank(t, o);
    if (f == o.end || t[f] != ':') break;
    skip(s, o.begin, o.end);
  }
  return at;
}

}  // namespace

void skip_rst(Scan& s) {
  std::string_view t = s.text;
  bool literal_next = false;  // the paragraph before ended with "::"
  std::size_t paragraph_indent = 0;
  for (std::size_t at = 0; at < t.size();) {
    Line l = line_at(t, at);
    if (blank_line(t, l)) {
      at = l.next;
      continue;
    }
    std::size_t first = first_nonblank(t, l);
    std::size_t indent = first - l.begin;
    if (literal_next && indent > paragraph_indent) {
      std::size_t e = indented_block_end(t, l.begin, paragraph_indent);
      skip(s, l.begin, e);
      literal_next = false;
      at = e;
      continue;
    }
    literal_next = false;
    if (explicit_markup(t, l, first)) {
      at = skip_explicit_markup(s, l, first);
      continue;
    }
    // A paragraph, to its blank line, read line by line.
    paragraph_indent = indent;
    for (; at < t.size();) {
      Line p = line_at(t, at);
      if (blank_line(t, p)) break;
      skip_inline(s, p.begin, p.end);
      std::size_t e = p.end;
      while (e > p.begin && is_blank(t[e - 1])) --e;
      literal_next = e - p.begin >= 2 && t.compare(e - 2, 2, "::") == 0;
      at = p.next;
      if (literal_next) break;
    }
  }
}

}  // namespace markup::detail
