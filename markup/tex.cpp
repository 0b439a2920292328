// TeX and LaTeX (and BibTeX's files): the text is prose, and so are the
// arguments of the commands that set text (\section, \emph, \footnote ...);
// commands, math, comments, verbatim text and the arguments of the
// commands that name things (labels, keys, packages, files) are not.
#include "markup/scan.h"

namespace markup::detail {

namespace {

// Commands whose brace argument (with the bracketed options before it) is a
// name, a key, a file or code rather than text.  \href's first argument is
// its URL; its second, the text, stays prose.
constexpr std::string_view kNamingCommands[] = {
    "addbibresource", "addtocounter", "addtolength", "autocite", "autoref", "bibliography",
    "bibliographystyle", "Cref", "cite", "citealp", "citeauthor", "citep", "citet", "citeyear",
    "color", "colorbox", "cref", "definecolor", "documentclass", "eqref", "footcite",
    "geometry", "graphicspath", "hspace", "href", "hypersetup", "include", "includegraphics",
    "includeonly", "input", "inputminted", "label", "LoadClass", "lstinputlisting",
    "lstinline", "lstset", "nameref", "newcounter", "newenvironment", "newcommand",
    "nocite", "pageref", "pagenumbering", "pagestyle", "parencite", "path", "providecommand",
    "ref", "renewcommand", "renewenvironment", "RequirePackage", "selectlanguage",
    "setcounter", "setlength", "textcite", "textcolor", "texttt", "thispagestyle", "url",
    "usepackage", "usetikzlibrary", "vref", "vspace"};

// Environments whose body is math, verbatim text or drawing code: skipped
// to their \end.
constexpr std::string_view kSkippedEnvironments[] = {
    "align",      "align*",       "alignat",   "alignat*",   "comment",    "displaymath",
    "dmath",      "dmath*",       "eqnarray",  "eqnarray*",  "equation",   "equation*",
    "filecontents", "filecontents*", "flalign", "flalign*",  "gather",     "gather*",
    "lstlisting", "math",         "minted",    "multline",   "multline*",  "tikzpicture",
    "verbatim",   "verbatim*",    "Verbatim",  "Verbatim*",  "BVerbatim",  "LVerbatim",
    "alltt",      "pgfpicture",   "split",     "xalignat"};

// Environments whose arguments after the name are column layouts or
// sizes (a tabular's "lcr", a minipage's width).
constexpr std::string_view kEnvironmentsWithSpecs[] = {
    "array", "longtable", "minipage", "tabular", "tabular*", "tabularx", "tabulary", "wrapfigure"};

template <std::size_t N>
bool among(const std::string_view (&names)[N], std::string_view name) {
  for (std::string_view n : names)
    if (n == name) return true;
  return false;
}

// An odd number of backslashes right before `at`: the byte there is
// escaped (\$, \%).
bool escaped(std::string_view t, std::size_t at) {
  std::size_t k = at;
  while (k > 0 && t[k - 1] == '\\') --k;
  return (at - k) % 2 == 1;
}

std::size_t skip_blanks(std::string_view t, std::size_t at) {
  while (at < t.size() && is_space(t[at]) && !(t[at] == '\n' && at + 1 < t.size() && t[at + 1] == '\n'))
    ++at;
  return at;
}

// The end of the group opened by the "{" or "[" at `at`, just after its
// closer, nested groups and escaped braces passed over; the end of the
// document when it is never closed.
std::size_t group_end(std::string_view t, std::size_t at) {
  char open = t[at], close = open == '{' ? '}' : ']';
  std::size_t depth = 0;
  for (std::size_t i = at; i < t.size(); ++i) {
    if (t[i] == '\\') {
      ++i;
    } else if (t[i] == open) {
      ++depth;
    } else if (t[i] == close && --depth == 0) {
      return i + 1;
    }
  }
  return t.size();
}

// The bracketed options at `at` and after, then one brace argument when
// `brace`: where they end (`at` when there are none).
std::size_t arguments_end(std::string_view t, std::size_t at, bool brace) {
  std::size_t end = at;
  std::size_t k = skip_blanks(t, at);
  while (k < t.size() && t[k] == '[') {
    end = group_end(t, k);
    k = skip_blanks(t, end);
  }
  if (brace && k < t.size() && t[k] == '{') return group_end(t, k);
  return end;
}

// The end of `closer` from `from` on; the end of the document when it is
// not there.
std::size_t through(std::string_view t, std::size_t from, std::string_view closer) {
  std::size_t e = t.find(closer, from);
  return e == kNone ? t.size() : e + closer.size();
}

// Inline math from the "$" at `at`: to the next "$" not escaped, or to a
// blank line (where TeX ends it with an error) or the end.
std::size_t inline_math_end(std::string_view t, std::size_t at) {
  for (std::size_t i = at + 1; i < t.size(); ++i) {
    if (t[i] == '$' && !escaped(t, i)) return i + 1;
    if (t[i] == '\n' && i + 1 < t.size() && (t[i + 1] == '\n' || (t[i + 1] == '\r'))) return i;
  }
  return t.size();
}

// \verb from `at` (just after its name, a "*" taken): its delimiter, the
// text, the delimiter again; or to the line's end when not closed there.
std::size_t verb_end(std::string_view t, std::size_t at) {
  if (at < t.size() && t[at] == '*') ++at;
  if (at >= t.size() || is_line_end(t[at])) return at;
  std::size_t close = find_in_line(t, t[at], at + 1, t.size());
  return close == kNone ? line_at(t, at).end : close + 1;
}

// \begin's argument at `at` (after the command's name), and what the
// environment skips: its body for math and verbatim, its column layout
// for a table or a box; where the text goes on.
std::size_t environment_end(std::string_view t, std::size_t at) {
  std::size_t k = skip_blanks(t, at);
  if (k >= t.size() || t[k] != '{') return at;
  std::size_t name_end = group_end(t, k);
  if (t[name_end - 1] != '}') return name_end;  // never closed
  std::string_view name = t.substr(k + 1, name_end - k - 2);
  if (among(kSkippedEnvironments, name))
    return through(t, name_end, "\\end{" + std::string(name) + "}");
  if (!among(kEnvironmentsWithSpecs, name)) return arguments_end(t, name_end, false);
  std::size_t e = name_end;
  for (;;) {
    std::size_t next = skip_blanks(t, e);
    if (next >= t.size() || (t[next] != '{' && t[next] != '[')) return e;
    e = group_end(t, next);
  }
}

// The command at the backslash `at`, with what it skips besides its name:
// where the text goes on.
std::size_t command_end(std::string_view t, std::size_t at) {
  std::size_t k = at + 1;
  if (k >= t.size()) return k;
  if (!is_ascii_letter(t[k])) {  // a control symbol: \$ \% \\ \( \[
    if (t[k] == '(') return through(t, k + 1, "\\)");
    if (t[k] == '[') return through(t, k + 1, "\\]");
    return character_end(t, k);
  }
  while (k < t.size() && is_ascii_letter(t[k])) ++k;
  std::string_view name = t.substr(at + 1, k - at - 1);
  if (name == "verb") return verb_end(t, k);
  if (name == "lstinline" && k < t.size() && t[k] != '{' && t[k] != '[') return verb_end(t, k);
  if (k < t.size() && t[k] == '*') ++k;
  if (name == "begin") return environment_end(t, k);
  if (name == "end") return arguments_end(t, k, true);
  if (among(kNamingCommands, name)) return arguments_end(t, k, true);
  return k;
}

}  // namespace

void skip_tex(Scan& s) {
  std::string_view t = s.text;
  std::size_t i = 0;
  while (i < t.size()) {
    std::size_t at = t.find_first_of("\\%$", i);
    if (at == kNone) return;
    std::size_t e;
    if (t[at] == '%') e = line_at(t, at).end;
    else if (t[at] == '\\') e = command_end(t, at);
    else if (at + 1 < t.size() && t[at + 1] == '$') e = through(t, at + 2, "$$");
    else e = inline_math_end(t, at);
    skip(s, at, e);
    i = e;
  }
}

}  // namespace markup::detail
