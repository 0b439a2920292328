// HTML, XHTML, XML and SVG: the text between the tags is prose, and so are
// the alt and title attributes' values; the rest is markup.
#include <array>

#include "markup/scan.h"

namespace markup::detail {

namespace {

// Elements whose contents are code, not prose: skipped to their end tag.
// tag_name gives them in lower case, whatever case the page writes.
constexpr std::array<std::string_view, 8> kCodeElements = {"script", "style", "pre", "code",
                                                           "kbd",    "samp",  "var", "tt"};

bool code_element(std::string_view name) {
  for (std::string_view e : kCodeElements)
    if (name == e) return true;
  return false;
}

bool name_byte(char c) { return is_alnum(c) || c == '-' || c == ':' || c == '_' || c == '.'; }

// An attribute whose value is prose.
bool prose_attribute(std::string_view text, std::size_t begin, std::size_t end) {
  std::string_view name = text.substr(begin, end - begin);
  return (name.size() == 3 && starts_with_folded(name, 0, "alt")) ||
         (name.size() == 5 && starts_with_folded(name, 0, "title"));
}

// A prose value [begin, end): its character references skipped.
void skip_entities_in(Scan& s, std::size_t begin, std::size_t end) {
  for (std::size_t i = begin; i < end; ++i) {
    if (s.text[i] != '&') continue;
    std::size_t e = entity_end(s.text, i, end);
    if (e != kNone) skip(s, i, e);
  }
}

// The end of the construct that starts "<!" or "<?" at `at`: a comment to
// its "-->", a CDATA section to its "]]>", a declaration or processing
// instruction to its ">"; the end of the document when it is not closed.
std::size_t declaration_end(std::string_view text, std::size_t at) {
  std::string_view closer = ">";
  if (text.compare(at, 4, "<!--") == 0) closer = "-->";
  else if (text.compare(at, 9, "<![CDATA[") == 0) closer = "]]>";
  std::size_t from = at + 2;
  if (closer == "-->") from = at + 4;
  std::size_t e = text.find(closer, from);
  return e == kNone ? text.size() : e + closer.size();
}

// After an element whose contents are code: the end of its end tag, or of
// the document when it has none.
std::size_t code_contents_end(std::string_view text, std::size_t from, std::string_view name) {
  std::string closer = "</" + std::string(name);
  for (std::size_t at = find_folded(text, from, closer); at != kNone;
       at = find_folded(text, at + 1, closer)) {
    std::size_t after = at + closer.size();
    if (after < text.size() && name_byte(text[after])) continue;  // </preface>
    std::size_t e = tag_end(text, at, text.size());
    return e == kNone ? text.size() : e;
  }
  return text.size();
}

}  // namespace

std::size_t tag_end(std::string_view text, std::size_t at, std::size_t limit) {
  char quote = 0;
  for (std::size_t i = at + 1; i < limit; ++i) {
    char c = text[i];
    if (quote != 0) {
      if (c == quote) quote = 0;
    } else if (c == '"' || c == '\'') {
      quote = c;
    } else if (c == '>') {
      return i + 1;
    }
  }
  return kNone;
}

std::string tag_name(std::string_view text, std::size_t at, std::size_t limit) {
  std::size_t i = at + 1;
  if (i < limit && text[i] == '/') ++i;
  if (i >= limit || !is_ascii_letter(text[i])) return {};
  std::string name;
  while (i < limit && name_byte(text[i])) name.push_back(ascii_lower(text[i++]));
  return name;
}

void skip_tag(Scan& s, std::size_t at, std::size_t end) {
  std::string_view t = s.text;
  std::size_t i = at + 1;
  while (i < end && !is_space(t[i]) && t[i] != '>' && t[i] != '/') ++i;  // the name
  if (i < end && t[i] == '/' && i == at + 1) {  // an end tag's name
    ++i;
    while (i < end && !is_space(t[i]) && t[i] != '>') ++i;
  }
  std::size_t skipped_from = at;
  while (i < end) {
    while (i < end && (is_space(t[i]) || t[i] == '/')) ++i;
    std::size_t name = i;
    while (i < end && !is_space(t[i]) && t[i] != '=' && t[i] != '>' && t[i] != '/') ++i;
    std::size_t name_end = i;
    if (name == name_end) {
      ++i;
      continue;
    }
    while (i < end && is_space(t[i])) ++i;
    if (i >= end || t[i] != '=') continue;
    ++i;
    while (i < end && is_space(t[i])) ++i;
    std::size_t value = i, value_end;
    if (i < end && (t[i] == '"' || t[i] == '\'')) {
      char quote = t[i];
      value = i + 1;
      std::size_t close = find_before(t, quote, value, end);
      value_end = close == kNone ? end : close;
      i = value_end < end ? value_end + 1 : end;
    } else {
      while (i < end && !is_space(t[i]) && t[i] != '>') ++i;
      value_end = i;
    }
    if (!prose_attribute(t, name, name_end)) continue;
    skip(s, skipped_from, value);
    skip_entities_in(s, value, value_end);
    skipped_from = value_end;
  }
  skip(s, skipped_from, end);
}

std::size_t entity_end(std::string_view text, std::size_t at, std::size_t limit) {
  std::size_t i = at + 1;
  bool numeric = i < limit && text[i] == '#';
  if (numeric) ++i;
  bool hex = numeric && i < limit && (text[i] == 'x' || text[i] == 'X');
  if (hex) ++i;
  std::size_t first = i;
  while (i < limit && i - first < 32 &&
         (numeric ? (hex ? is_alnum(text[i]) : is_digit(text[i])) : is_alnum(text[i])))
    ++i;
  if (i == first || i >= limit || text[i] != ';') return kNone;
  return i + 1;
}

void skip_html(Scan& s) {
  std::string_view t = s.text;
  std::size_t n = t.size();
  std::size_t i = 0;
  while (i < n) {
    std::size_t lt = t.find_first_of("<&", i);
    if (lt == kNone) return;
    i = lt;
    if (t[i] == '&') {
      std::size_t e = entity_end(t, i, n);
      if (e != kNone) skip(s, i, e);
      i = e == kNone ? i + 1 : e;
      continue;
    }
    if (i + 1 < n && (t[i + 1] == '!' || t[i + 1] == '?')) {
      std::size_t e = declaration_end(t, i);
      skip(s, i, e);
      i = e;
      continue;
    }
    std::string name = tag_name(t, i, n);
    if (name.empty()) {  // a "<" of the text: "a < b"
      ++i;
      continue;
    }
    std::size_t e = tag_end(t, i, n);
    if (e == kNone) e = n;  // a tag never closed takes the rest
    skip_tag(s, i, e);
    bool self_closing = e >= 2 && t[e - 2] == '/';
    if (!end_tag(t, i) && !self_closing && code_element(name)) {
      std::size_t c = code_contents_end(t, e, name);
      skip(s, e, c);
      e = c;
    }
    i = e;
  }
}

}  // namespace markup::detail
