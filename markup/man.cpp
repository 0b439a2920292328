// Manual pages in roff (man and mdoc macros): text lines and the text that
// macros carry are prose; requests, macro names, comments, escapes and font
// changes are not, nor the requests that carry numbers, names or code.
#include "markup/scan.h"

namespace markup::detail {

namespace {

// Requests and man macros whose arguments are no text: their whole line is
// skipped.
constexpr std::string_view kLinesSkipped[] = {
    "EE", "EX", "IX", "ME", "MT", "OP", "PD", "RE", "RS", "SY", "TH", "TP", "UE", "UR",
    "ab", "ad", "af", "am", "as", "bd", "bp", "br", "c2", "cc", "ce", "ch", "cs", "cu",
    "da", "de", "di", "ds", "dt", "ec", "el", "em", "eo", "ev", "ex", "fam", "fc", "fi",
    "fl", "fp", "ft", "hc", "hw", "hy", "ie", "if", "in", "it", "lc", "lf", "lg", "ll",
    "ls", "lt", "mc", "mk", "mso", "na", "ne", "nf", "nh", "nm", "nn", "nr", "ns", "nx",
    "os", "pc", "pl", "pm", "pn", "po", "ps", "rd", "rj", "rm", "rn", "rr", "rs", "rt",
    "so", "sp", "ss", "sv", "sy", "ta", "tc", "ti", "tl", "tm", "tr", "uf", "ul", "vs",
    "wh", "Dd", "Dt", "Os", "Bl", "El", "Bd", "Ed", "Bk", "Ek"};

// mdoc macros whose arguments are names of code (flags, arguments, files,
// commands, variables ...) or of people (An), up to the next macro on the
// line.
constexpr std::string_view kCodeMacros[] = {
    "Ad", "An", "Ar", "Cd", "Cm", "Dv", "Er", "Ev", "Fa", "Fc", "Fd", "Fl", "Fn", "Fo", "Ft",
    "Ic", "In", "Lb", "Li", "Lk", "Ms", "Mt", "Nm", "Ot", "Pa", "Ql", "Va", "Vt", "Xr"};

// mdoc macros that carry text, or none: the words after them are prose.
constexpr std::string_view kTextMacros[] = {
    "Ac", "Ao", "Ap", "Aq", "At", "Bc", "Bf", "Bo", "Bq", "Brc", "Bro", "Brq", "Bsx", "Bx",
    "Dc", "Do", "Dq", "Dx", "Ec", "Ef", "Em", "Eo", "Fx", "It", "Nd", "No", "Ns", "Nx", "Oc",
    "Oo", "Op", "Ox", "Pc", "Pf", "Po", "Pp", "Pq", "Qc", "Qo", "Qq", "Sc", "Sh", "Sm",
    "So", "Sq", "Ss", "St", "Sx", "Sy", "Ta", "Tn", "Ux", "Xc", "Xo"};

template <std::size_t N>
bool among(const std::string_view (&names)[N], std::string_view name) {
  for (std::string_view n : names)
    if (n == name) return true;
  return false;
}

// An escape's argument at `at`: "(xx", "[name]" or one byte.  Its end.
std::size_t escape_argument_end(std::string_view t, std::size_t at, std::size_t end) {
  if (at >= end) return end;
  if (t[at] == '(') return at + 3 < end ? at + 3 : end;
  if (t[at] == '[') {
    std::size_t close = find_before(t, ']', at, end);
    return close == kNone ? end : close + 1;
  }
  return character_end(t, at) < end ? character_end(t, at) : end;
}

// An escape's quoted argument at `at`: 'text' with any delimiter.
std::size_t quoted_argument_end(std::string_view t, std::size_t at, std::size_t end) {
  if (at >= end) return end;
  std::size_t close = find_before(t, t[at], at + 1, end);
  return close == kNone ? end : close + 1;
}

// The escape at the backslash `at` of the line ending at `end`: its end.
// \" and \# start a comment that runs to the line's end.
std::size_t escape_end(std::string_view t, std::size_t at, std::size_t end) {
  std::size_t k = at + 1;
  if (k >= end) return end;
  char c = t[k];
  switch (c) {
    case '"':
    case '#':
      return end;
    case 'f':
    case 'F':
    case '*':
    case 'g':
    case 'k':
    case 'm':
    case 'M':
    case 'n':
    case 'V':
    case 'Y':
    case 'O':
      ++k;
      if (c == 'n' && k < end && (t[k] == '+' || t[k] == '-')) ++k;
      return escape_argument_end(t, k, end);
    case 's':
      ++k;
      if (k < end && (t[k] == '+' || t[k] == '-')) ++k;
      if (k < end && (t[k] == '(' || t[k] == '[')) return escape_argument_end(t, k, end);
      while (k < end && is_digit(t[k]) && k - at < 5) ++k;
      return k;
    case '(':
    case '[':
      return escape_argument_end(t, k, end);
    case '$':
      return k + 2 <= end ? k + 2 : end;
    case 'A': case 'b': case 'B': case 'C': case 'D': case 'h': case 'H': case 'l':
    case 'L': case 'N': case 'o': case 'R': case 'S': case 'v': case 'w': case 'x':
    case 'X': case 'Z':
      return quoted_argument_end(t, k + 1, end);
    default:
      return character_end(t, k) < end ? character_end(t, k) : end;  // \- \& \e \| \^ \0 \c \% ...
  }
}

// The escapes of [begin, end), skipped.
void skip_escapes(Scan& s, std::size_t begin, std::size_t end) {
  for (std::size_t i = begin; i < end;) {
    std::size_t at = find_before(s.text, '\\', i, end);
    if (at == kNone) return;
    std::size_t e = escape_end(s.text, at, end);
    skip(s, at, e);
    i = e;
  }
}

// An mdoc line's arguments from `at`: each word that names a macro is
// skipped, and so are the words after a macro of code; the rest is prose
// but for its escapes.
void skip_mdoc_arguments(Scan& s, std::size_t at, std::size_t end, bool code) {
  std::string_view t = s.text;
  while (at < end) {
    while (at < end && is_blank(t[at])) ++at;
    std::size_t b = at;
    if (at < end && t[at] == '"') {
      std::size_t close = find_before(t, '"', at + 1, end);
      at = close == kNone ? end : close + 1;
    } else {
      while (at < end && !is_blank(t[at])) ++at;
    }
    std::string_view word = t.substr(b, at - b);
    if (among(kCodeMacros, word)) {
      code = true;
      skip(s, b, at);
    } else if (among(kTextMacros, word)) {
      code = false;
      skip(s, b, at);
    } else if (code) {
      skip(s, b, at);
    } else {
      skip_escapes(s, b, at);
    }
  }
}

// The first line at or after `from` that starts ".name" (or "'name"): its
// start, or the end of the document.
std::size_t request_line(std::string_view t, std::size_t from, std::string_view name) {
  for (Line l = line_at(t, from); l.begin < t.size(); l = line_at(t, l.next)) {
    std::string_view body = t.substr(l.begin, l.end - l.begin);
    if (body.size() > name.size() && (body[0] == '.' || body[0] == '\'') &&
        body.substr(1, name.size()) == name &&
        (body.size() == name.size() + 1 || is_blank(body[name.size() + 1])))
      return l.begin;
    if (l.next == l.begin) break;
  }
  return t.size();
}

// A tbl table from the line after .TS: its options and format lines, to the
// one that ends with ".", are skipped; its data is text.  Where the data
// starts.
std::size_t table_format_end(std::string_view t, std::size_t from) {
  for (Line l = line_at(t, from); l.begin < t.size(); l = line_at(t, l.next)) {
    std::size_t e = l.end;
    while (e > l.begin && is_blank(t[e - 1])) --e;
    if (e > l.begin && t[e - 1] == '.') return l.next;
    if (l.next == l.begin) break;
  }
  return t.size();
}

// The control line `l`: where the text goes on after what it skips.
std::size_t skip_control_line(Scan& s, const Line& l) {
  std::string_view t = s.text;
  std::size_t k = l.begin + 1;
  while (k < l.end && is_blank(t[k])) ++k;
  std::size_t name_begin = k;
  while (k < l.end && !is_blank(t[k]) && t[k] != '\\') ++k;
  std::string_view name = t.substr(name_begin, k - name_begin);
  if (k < l.end && t[k] == '\\' && k == name_begin) {  // .\" a comment
    skip(s, l.begin, l.end);
    return l.next;
  }
  std::size_t resume = l.next, skipped_to = l.end;
  if (name == "ig" || name == "de" || name == "de1" || name == "am") {
    resume = request_line(t, l.next, ".");
    skipped_to = resume;
  } else if (name == "EQ" || name == "PS") {
    resume = request_line(t, l.next, name == "EQ" ? "EN" : "PE");
    skipped_to = resume;
  } else if (name == "TS") {
    resume = table_format_end(t, l.next);
    skipped_to = resume;
  }
  if (among(kLinesSkipped, name) || skipped_to != l.end) {
    skip(s, l.begin, skipped_to);
    return resume;
  }
  skip(s, l.begin, k);
  // mdoc's macros are a capital and a small letter (.Sh, .Fl), or the
  // displays .D1 and .Dl; on their lines every macro called inside is
  // markup too.  man's are capitals (.SH, .BR), whose words are all text.
  bool mdoc = name.size() >= 2 && name[0] >= 'A' && name[0] <= 'Z' &&
              ((name[1] >= 'a' && name[1] <= 'z') || name == "D1");
  if (mdoc) skip_mdoc_arguments(s, k, l.end, among(kCodeMacros, name));
  else skip_escapes(s, k, l.end);
  return l.next;
}

}  // namespace

void skip_man(Scan& s) {
  std::string_view t = s.text;
  std::size_t at = 0;
  while (at < t.size()) {
    Line l = line_at(t, at);
    if (l.begin < l.end && (t[l.begin] == '.' || t[l.begin] == '\'')) {
      at = skip_control_line(s, l);
    } else {
      skip_escapes(s, l.begin, l.end);
      at = l.next;
    }
  }
}

}  // namespace markup::detail
