// The filters' front: the mode chosen, its filter run, the ranges of prose
// taken from the marks, and the masked copy.
#include "markup/markup.h"

#include "common/ascii.h"
#include "markup/scan.h"

namespace markup {

using namespace detail;

namespace {

constexpr char kCtrlZ = 0x1A;

// The bytes a masked copy keeps even where they are skipped: the line ends,
// and the Ctrl-Z that ends the text.
bool kept_in_mask(char c) { return c == '\r' || c == '\n' || c == kCtrlZ; }

// The marks turned into ranges of what is left unmarked.
std::vector<Range> unmarked_ranges(const Scan& s) {
  std::vector<Range> prose;
  std::size_t n = s.text.size();
  std::size_t at = 0;
  while (at < n) {
    const void* mark = std::memchr(s.skipped.data() + at, 0, n - at);
    if (mark == nullptr) break;
    std::size_t begin = std::size_t(static_cast<const char*>(mark) - s.skipped.data());
    const void* next = std::memchr(s.skipped.data() + begin, 1, n - begin);
    std::size_t end = next == nullptr ? n : std::size_t(static_cast<const char*>(next) - s.skipped.data());
    prose.push_back({begin, end});
    at = end;
  }
  return prose;
}

void skip_markup(Scan& s, Mode mode) {
  switch (mode) {
    case Mode::kText:
      break;
    case Mode::kMarkdown:
      skip_markdown(s);
      break;
    case Mode::kHtml:
      skip_html(s);
      break;
    case Mode::kTex:
      skip_tex(s);
      break;
    case Mode::kMan:
      skip_man(s);
      break;
    case Mode::kEmail:
      skip_email(s);
      break;
  }
}

// The extension of a path's last name, after its last dot; empty when none.
std::string_view extension(std::string_view path) {
  std::size_t slash = path.find_last_of('/');
  std::string_view name = slash == kNone ? path : path.substr(slash + 1);
  std::size_t dot = name.find_last_of('.');
  if (dot == kNone || dot == 0) return {};
  return name.substr(dot + 1);
}

// A manual page's section: a digit 1 to 9, then at most three letters
// (3pm, 1ssl, 3x).
bool man_section(std::string_view ext) {
  if (ext.empty() || ext.size() > 4 || ext[0] < '1' || ext[0] > '9') return false;
  for (char c : ext.substr(1))
    if (!is_ascii_letter(c)) return false;
  return true;
}

}  // namespace

namespace detail {

bool starts_with_folded(std::string_view text, std::size_t at, std::string_view word) {
  if (at > text.size() || text.size() - at < word.size()) return false;
  return telvarn::equal_ignoring_case(text.substr(at, word.size()), word);
}

std::size_t find_folded(std::string_view text, std::size_t from, std::string_view word) {
  if (word.empty()) return from;
  char first = ascii_lower(word[0]);
  for (std::size_t i = from; i + word.size() <= text.size(); ++i)
    if (ascii_lower(text[i]) == first && starts_with_folded(text, i, word)) return i;
  return kNone;
}

Line line_at(std::string_view text, std::size_t at) {
  Line l;
  l.begin = at;
  std::size_t end = text.find_first_of("\r\n", at);
  if (end == kNone) end = text.size();
  l.end = end;
  l.next = end;
  if (end < text.size() && text[end] == '\r') {
    ++l.next;
    if (l.next < text.size() && text[l.next] == '\n') ++l.next;
  } else if (end < text.size()) {
    ++l.next;  // an LF
  }
  return l;
}

bool blank_line(std::string_view text, const Line& l) { return first_nonblank(text, l) == l.end; }

std::size_t first_nonblank(std::string_view text, const Line& l) {
  std::size_t i = l.begin;
  while (i < l.end && is_blank(text[i])) ++i;
  return i;
}

}  // namespace detail

std::vector<Range> prose_ranges(std::string_view document, Mode mode, Identifiers identifiers) {
  Scan s;
  s.text = document;
  s.skipped.assign(document.size(), 0);
  skip_markup(s, mode);
  skip_names(s, identifiers);
  return unmarked_ranges(s);
}

std::string mask_skipped(std::string_view document, const std::vector<Range>& prose) {
  std::string masked(document);
  std::size_t at = 0;  // the bytes before it are done
  auto blank_up_to = [&](std::size_t end) {
    for (; at < end; ++at)
      if (!kept_in_mask(masked[at])) masked[at] = ' ';
  };
  for (const Range& r : prose) {
    blank_up_to(r.begin);
    at = r.end;
  }
  blank_up_to(masked.size());
  return masked;
}

std::optional<Mode> mode_named(std::string_view name) {
  if (name == "text") return Mode::kText;
  if (name == "markdown") return Mode::kMarkdown;
  if (name == "html" || name == "xml") return Mode::kHtml;
  if (name == "tex" || name == "latex") return Mode::kTex;
  if (name == "man") return Mode::kMan;
  if (name == "email") return Mode::kEmail;
  return std::nullopt;
}

std::string_view mode_name(Mode mode) {
  switch (mode) {
    case Mode::kText:
      return "text";
    case Mode::kMarkdown:
      return "markdown";
    case Mode::kHtml:
      return "html";
    case Mode::kTex:
      return "tex";
    case Mode::kMan:
      return "man";
    case Mode::kEmail:
      return "email";
  }
  return "text";
}

Mode mode_for_name(std::string_view path) {
  std::string_view ext = extension(path);
  for (std::string_view e : {"md", "markdown"})
    if (telvarn::equal_ignoring_case(ext, e)) return Mode::kMarkdown;
  for (std::string_view e : {"html", "htm", "xhtml", "xml", "svg"})
    if (telvarn::equal_ignoring_case(ext, e)) return Mode::kHtml;
  for (std::string_view e : {"tex", "ltx", "sty", "cls", "bib"})
    if (telvarn::equal_ignoring_case(ext, e)) return Mode::kTex;
  if (man_section(ext) || telvarn::equal_ignoring_case(ext, "man")) return Mode::kMan;
  if (telvarn::equal_ignoring_case(ext, "eml")) return Mode::kEmail;
  return Mode::kText;
}

Mode mode_for_language_id(std::string_view id) {
  for (std::string_view e : {"markdown", "md"})
    if (telvarn::equal_ignoring_case(id, e)) return Mode::kMarkdown;
  for (std::string_view e : {"html", "xhtml", "xml", "svg", "xsl"})
    if (telvarn::equal_ignoring_case(id, e)) return Mode::kHtml;
  for (std::string_view e : {"latex", "tex", "plaintex", "bibtex", "context"})
    if (telvarn::equal_ignoring_case(id, e)) return Mode::kTex;
  for (std::string_view e : {"man", "groff", "nroff", "troff", "roff"})
    if (telvarn::equal_ignoring_case(id, e)) return Mode::kMan;
  for (std::string_view e : {"mail", "email", "eml"})
    if (telvarn::equal_ignoring_case(id, e)) return Mode::kEmail;
  return Mode::kText;
}

}  // namespace markup
