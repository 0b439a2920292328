// Markdown: the text of paragraphs, headings, lists, tables, quotes, link
// texts and image descriptions is prose; code, link targets, HTML and front
// matter are not.
//
// The document is read a line at a time for its blocks (front matter, fenced
// and indented code, HTML comments and raw blocks, reference definitions);
// the lines between them are read as runs of text for the inline pieces
// (code spans, links, autolinks, tags, entities), which may cross a line end
// but never a blank line.
#include <array>
#include <string>
#include <vector>

#include "markup/scan.h"

namespace markup::detail {

namespace {

// The column of a line's first nonblank byte; a TAB moves to the next
// multiple of 4.
std::size_t indent_of(std::string_view t, const Line& l) {
  std::size_t column = 0;
  for (std::size_t i = l.begin; i < l.end && is_blank(t[i]); ++i)
    column = t[i] == '\t' ? (column / 4 + 1) * 4 : column + 1;
  return column;
}

bool line_is(std::string_view t, const Line& l, std::string_view what) {
  std::string_view body = t.substr(l.begin, l.end - l.begin);
  while (!body.empty() && is_blank(body.back())) body.remove_suffix(1);
  return body == what;
}

// YAML front matter: a "---" first line, to a "---" or "..." line.  Where
// the body begins; 0 when there is none, or it is never closed.
std::size_t front_matter_end(std::string_view t) {
  Line first = line_at(t, 0);
  if (!line_is(t, first, "---")) return 0;
  for (Line l = line_at(t, first.next); l.begin < t.size(); l = line_at(t, l.next)) {
    if (line_is(t, l, "---") || line_is(t, l, "...")) return l.next;
    if (l.next == l.begin) break;
  }
  return 0;
}

// The fence that opens code at the line's first nonblank byte `at`: three
// or more backticks or tildes (a backtick fence's info string has no
// backtick).  Its length, or 0.
std::size_t fence_length(std::string_view t, const Line& l, std::size_t at) {
  if (at >= l.end || (t[at] != '`' && t[at] != '~')) return 0;
  char c = t[at];
  std::size_t k = at;
  while (k < l.end && t[k] == c) ++k;
  if (k - at < 3) return 0;
  if (c == '`' && t.substr(k, l.end - k).find('`') != kNone) return 0;
  return k - at;
}

// A fence closes the code that `c` x `length` opened: as many of its bytes
// or more, then only blanks.
bool closes_fence(std::string_view t, const Line& l, char c, std::size_t length) {
  std::size_t at = first_nonblank(t, l);
  std::size_t k = at;
  while (k < l.end && t[k] == c) ++k;
  if (k - at < length) return false;
  while (k < l.end && is_blank(t[k])) ++k;
  return k == l.end;
}

// The fenced code from the fence line `open`: every line to the closing
// fence, or to the end of the document.  Where the text goes on.
std::size_t skip_fenced_code(Scan& s, const Line& open, std::size_t at, std::size_t length) {
  std::string_view t = s.text;
  char c = t[at];
  std::size_t end = t.size();
  for (Line l = line_at(t, open.next); l.begin < t.size(); l = line_at(t, l.next)) {
    if (closes_fence(t, l, c, length)) {
      end = l.next;
      break;
    }
  }
  skip(s, open.begin, end);
  return end;
}

constexpr std::array<std::string_view, 4> kRawBlocks = {"script", "pre", "style", "textarea"};

// The HTML block that starts at the line's first nonblank byte `at`: a
// comment to the line that holds "-->", a script, pre, style or textarea
// block to the line that ends one; the end of the document when none does.
// kNone when no such block starts there.
std::size_t html_block_end(std::string_view t, std::size_t at) {
  if (t.compare(at, 4, "<!--") == 0) {
    std::size_t close = t.find("-->", at + 4);
    return close == kNone ? t.size() : line_at(t, close).next;
  }
  if (at >= t.size() || t[at] != '<') return kNone;
  std::string name = tag_name(t, at, t.size());
  for (std::string_view raw : kRawBlocks) {
    if (name != raw || end_tag(t, at)) continue;
    std::size_t close = find_folded(t, at, "</" + name);
    return close == kNone ? t.size() : line_at(t, close).next;
  }
  return kNone;
}

// A link reference definition: "[label]: target" (a footnote's "[^1]: ..."
// is prose).
bool reference_definition(std::string_view t, const Line& l, std::size_t at) {
  if (at >= l.end || t[at] != '[' || at + 1 >= l.end || t[at + 1] == '^') return false;
  std::size_t close = find_before(t, ']', at + 1, l.end);
  if (close == kNone || close + 1 >= l.end || close == at + 1 || t[close + 1] != ':') return false;
  std::size_t k = close + 2;
  while (k < l.end && is_blank(t[k])) ++k;
  return k < l.end || l.next < t.size();
}

// A list item's marker at `at` ("-", "+", "*", or 1 to 9 digits and "." or
// ")", then a blank): the column where the item's text starts, or 0.
std::size_t list_content_column(std::string_view t, const Line& l, std::size_t at,
                                std::size_t indent) {
  std::size_t k = at;
  if (k < l.end && (t[k] == '-' || t[k] == '+' || t[k] == '*')) {
    ++k;
  } else {
    while (k < l.end && is_digit(t[k]) && k - at < 9) ++k;
    if (k == at || k >= l.end || (t[k] != '.' && t[k] != ')')) return 0;
    ++k;
  }
  if (k < l.end && !is_blank(t[k])) return 0;
  std::size_t blanks = 0;
  while (k + blanks < l.end && is_blank(t[k + blanks])) ++blanks;
  if (blanks == 0 || blanks > 4) blanks = 1;
  return indent + (k - at) + blanks;
}

// ---- inline ---------------------------------------------------------------

bool ascii_punct(char c) {
  return (c >= '!' && c <= '/') || (c >= ':' && c <= '@') || (c >= '[' && c <= '`') ||
         (c >= '{' && c <= '~');
}

// What a run of text has shown has no end in it, so that no later opener
// looks for one again: a run of backticks of a length, a comment, a tag.
struct Unclosed {
  std::vector<bool> backticks;  // by the run's length
  bool comment = false;
  bool tag = false;
  std::vector<std::string> elements;  // code, kbd, samp: never ended
  std::size_t no_angle_before = 0;  // no "<destination>" closes before this line end
};

// A code span from the run of backticks at `at`: to the next run of as
// many, which it skips.  Where the text goes on.
std::size_t code_span(Scan& s, std::size_t at, std::size_t end, Unclosed& unclosed) {
  std::string_view t = s.text;
  std::size_t k = at;
  while (k < end && t[k] == '`') ++k;
  std::size_t length = k - at;
  if (length < unclosed.backticks.size() && unclosed.backticks[length]) {
    skip(s, at, k);
    return k;
  }
  for (std::size_t i = k; i < end;) {
    if (t[i] != '`') {
      ++i;
      continue;
    }
    std::size_t run = i;
    while (i < end && t[i] == '`') ++i;
    if (i - run == length) {
      skip(s, at, i);
      return i;
    }
  }
  skip(s, at, k);  // no span: the backticks are text
  if (unclosed.backticks.size() <= length) unclosed.backticks.resize(length + 1);
  unclosed.backticks[length] = true;
  return k;
}

std::size_t skip_spaces(std::string_view t, std::size_t at, std::size_t end) {
  while (at < end && is_space(t[at])) ++at;
  return at;
}

// A link's destination from `at`: "<...>" on one line, or bytes that are
// no blank with their parentheses balanced.  Its end, or kNone.
std::size_t destination_end(std::string_view t, std::size_t at, std::size_t end, Unclosed& unclosed) {
  if (at < end && t[at] == '<') {
    if (at < unclosed.no_angle_before) return kNone;
    std::size_t close = find_in_line(t, '>', at + 1, end);
    if (close == kNone) unclosed.no_angle_before = line_at(t, at).end;
    return close == kNone ? kNone : close + 1;
  }
  std::size_t depth = 0;
  for (std::size_t i = at; i < end; ++i) {
    if (t[i] == '\\' && i + 1 < end) {
      ++i;
    } else if (t[i] == '(') {
      if (++depth > 32) return kNone;
    } else if (t[i] == ')') {
      if (depth == 0) return i;
      --depth;
    } else if (is_space(t[i])) {
      return depth == 0 ? i : kNone;
    }
  }
  return depth == 0 ? end : kNone;
}

// After "](" at `open`: the destination, a title ("...", '...' or (...))
// and the closing ")", blanks between; kNone when they are not all there.
std::size_t link_target_end(std::string_view t, std::size_t open, std::size_t end, Unclosed& unclosed) {
  std::size_t k = skip_spaces(t, open + 1, end);
  std::size_t d = destination_end(t, k, end, unclosed);
  if (d == kNone) return kNone;
  k = skip_spaces(t, d, end);
  if (k < end && (t[k] == '"' || t[k] == '\'' || (t[k] == '(' && k > d))) {
    std::size_t close = find_before(t, t[k] == '(' ? ')' : t[k], k + 1, end);
    if (close == kNone) return kNone;
    k = skip_spaces(t, close + 1, end);
  }
  return k < end && t[k] == ')' ? k + 1 : kNone;
}

// After "][" at `open`: the label's "]"; kNone when it has none.
std::size_t reference_end(std::string_view t, std::size_t open, std::size_t end) {
  std::size_t close = find_before(t, ']', open + 1, end);
  return close == kNone ? kNone : close + 1;
}

// An autolink at `at`: "<scheme:...>" or "<address@domain>", no blanks
// inside.  Its end, or kNone.
std::size_t autolink_end(std::string_view t, std::size_t at, std::size_t end) {
  std::size_t k = at + 1;
  bool colon = false, at_sign = false;
  while (k < end && t[k] != '>' && !is_space(t[k]) && t[k] != '<') {
    colon = colon || t[k] == ':';
    at_sign = at_sign || t[k] == '@';
    ++k;
  }
  if (k >= end || t[k] != '>' || k == at + 1) return kNone;
  if (colon && is_ascii_letter(t[at + 1])) return k + 1;
  if (at_sign) return k + 1;
  return kNone;
}

// A "<" in the text at `at`: an autolink, a comment, or a tag (with the
// contents of a code element) is skipped.  Where the text goes on.
std::size_t angle_bracket(Scan& s, std::size_t at, std::size_t end, Unclosed& unclosed) {
  std::string_view t = s.text.substr(0, end);
  if (t.compare(at, 4, "<!--") == 0) {
    std::size_t close = unclosed.comment ? kNone : t.find("-->", at + 4);
    if (close == kNone) {  // never closed: text
      unclosed.comment = true;
      return at + 1;
    }
    skip(s, at, close + 3);
    return close + 3;
  }
  if (std::size_t e = autolink_end(t, at, end); e != kNone) {
    skip(s, at, e);
    return e;
  }
  std::string name = tag_name(t, at, end);
  if (name.empty() || unclosed.tag) return at + 1;  // "a < b"
  std::size_t e = tag_end(t, at, end);
  if (e == kNone) {  // a tag never closed: text, and so is every later one
    unclosed.tag = true;
    return at + 1;
  }
  skip_tag(s, at, e);
  if (end_tag(t, at) || (name != "code" && name != "kbd" && name != "samp")) return e;
  for (const std::string& never : unclosed.elements)
    if (never == name) return e;
  std::size_t close = find_folded(t, e, "</" + name);
  if (close == kNone) {
    unclosed.elements.push_back(name);
    return e;
  }
  skip(s, e, close);
  return close;
}

// The inline pieces of the text run [begin, end).
void skip_inline(Scan& s, std::size_t begin, std::size_t end) {
  std::string_view t = s.text;
  std::size_t open_brackets = 0;
  Unclosed unclosed;
  std::size_t i = begin;
  while (i < end) {
    char c = t[i];
    if (c == '\\' && i + 1 < end && ascii_punct(t[i + 1])) {
      i += 2;
    } else if (c == '`') {
      i = code_span(s, i, end, unclosed);
    } else if (c == '<') {
      i = angle_bracket(s, i, end, unclosed);
    } else if (c == '&') {
      std::size_t e = entity_end(t, i, end);
      if (e != kNone) skip(s, i, e);
      i = e == kNone ? i + 1 : e;
    } else if (c == '[') {
      ++open_brackets;
      ++i;
    } else if (c == ']' && open_brackets > 0) {
      --open_brackets;
      ++i;
      std::size_t e = kNone;
      if (i < end && t[i] == '(') e = link_target_end(t, i, end, unclosed);
      else if (i < end && t[i] == '[') e = reference_end(t, i, end);
      if (e != kNone) {
        skip(s, i, e);
        i = e;
      }
    } else {
      ++i;
    }
  }
}

// ---- blocks ---------------------------------------------------------------

struct Blocks {
  std::size_t text_begin = kNone;  // of the run of text lines read, when there is one
  std::size_t text_end = 0;
  std::size_t list_column = 0;  // of the text of the list item the lines are in; 0: none
  bool previous_blank = true;
};

void end_text(Scan& s, Blocks& b) {
  if (b.text_begin != kNone) skip_inline(s, b.text_begin, b.text_end);
  b.text_begin = kNone;
}

// A line of a list, or of none: an item starts a list or moves to another
// item; after a blank line, a line less indented than the item's text
// ends the list.
void follow_lists(std::string_view t, Blocks& b, const Line& l, std::size_t at,
                  std::size_t indent) {
  if (std::size_t column = list_content_column(t, l, at, indent)) b.list_column = column;
  else if (b.previous_blank && indent < b.list_column) b.list_column = 0;
}

// A block that the line starts, skipped: where the text goes on after it;
// kNone when the line is text.
std::size_t skip_block(Scan& s, Blocks& b, const Line& l) {
  std::string_view t = s.text;
  std::size_t at = first_nonblank(t, l);
  std::size_t indent = indent_of(t, l);
  std::size_t code_indent = b.list_column + 4;
  if (indent >= code_indent && b.text_begin == kNone) {  // indented code
    skip(s, l.begin, l.end);
    return l.next;
  }
  if (std::size_t length = fence_length(t, l, at))
    return skip_fenced_code(s, l, at, length);
  if (indent < code_indent) {
    if (std::size_t e = html_block_end(t, at); e != kNone) {
      skip(s, l.begin, e);
      return e;
    }
    if (reference_definition(t, l, at)) {
      skip(s, l.begin, l.end);
      return l.next;
    }
  }
  follow_lists(t, b, l, at, indent);
  return kNone;
}

}  // namespace

void skip_markdown(Scan& s) {
  std::string_view t = s.text;
  std::size_t at = front_matter_end(t);
  skip(s, 0, at);
  Blocks b;
  while (at < t.size()) {
    Line l = line_at(t, at);
    if (blank_line(t, l)) {
      end_text(s, b);
      b.previous_blank = true;
      at = l.next;
      continue;
    }
    std::size_t block_end = b.text_begin == kNone || fence_length(t, l, first_nonblank(t, l)) ||
                                    html_block_end(t, first_nonblank(t, l)) != kNone
                                ? skip_block(s, b, l)
                                : kNone;
    if (block_end != kNone) {
      end_text(s, b);
      b.previous_blank = false;
      at = block_end;
      continue;
    }
    if (b.text_begin == kNone) b.text_begin = l.begin;
    else follow_lists(t, b, l, first_nonblank(t, l), indent_of(t, l));
    b.text_end = l.end;
    b.previous_blank = false;
    at = l.next;
  }
  end_text(s, b);
}

}  // namespace markup::detail
