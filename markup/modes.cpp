// The table of markup modes, and the lookups of a mode by each of its names.
#include "markup/modes.h"

#include <cstddef>

#include "common/ascii.h"
#include "markup/scan.h"

namespace markup {

using namespace detail;
using telvarn::equal_ignoring_case;

namespace {

using Names = std::span<const std::string_view>;

constexpr std::string_view kTextLanguages[] = {"plaintext"};
constexpr std::string_view kTextTypes[] = {"txt"};

constexpr std::string_view kMarkdownExtensions[] = {"md", "markdown"};
constexpr std::string_view kMarkdownLanguages[] = {"markdown", "md"};
constexpr std::string_view kMarkdownTypes[] = {"md"};

constexpr std::string_view kHtmlAliases[] = {"xml"};
constexpr std::string_view kHtmlExtensions[] = {"html", "htm", "xhtml", "xml", "svg"};
constexpr std::string_view kHtmlLanguages[] = {"html", "xhtml", "xml", "svg", "xsl"};
constexpr std::string_view kHtmlTypes[] = {"sgml"};

constexpr std::string_view kTexAliases[] = {"latex"};
constexpr std::string_view kTexExtensions[] = {"tex", "ltx", "sty", "cls", "bib"};
constexpr std::string_view kTexLanguages[] = {"latex", "tex", "plaintex", "bibtex", "context"};
constexpr std::string_view kTexTypes[] = {"plaintex"};

constexpr std::string_view kManExtensions[] = {"man"};
constexpr std::string_view kManLanguages[] = {"man", "groff", "nroff", "troff", "roff"};
constexpr std::string_view kManTypes[] = {"nroff", "troff"};

constexpr std::string_view kEmailExtensions[] = {"eml"};
constexpr std::string_view kEmailLanguages[] = {"mail", "email", "eml"};
constexpr std::string_view kEmailTypes[] = {"mail"};

// The files git hands to the editor for a message.
constexpr std::string_view kGitCommitNames[] = {"COMMIT_EDITMSG", "MERGE_MSG", "TAG_EDITMSG",
                                                "SQUASH_MSG"};
constexpr std::string_view kGitCommitLanguages[] = {"gitcommit", "git-commit"};

constexpr std::string_view kRstExtensions[] = {"rst"};
constexpr std::string_view kRstLanguages[] = {"restructuredtext", "rst"};

constexpr std::string_view kAsciidocExtensions[] = {"adoc", "asciidoc"};
constexpr std::string_view kAsciidocLanguages[] = {"asciidoc"};

constexpr ModeRow kModes[] = {
    {Mode::kText, "text", {}, {}, {}, false, kTextLanguages, kTextTypes, nullptr},
    {Mode::kMarkdown, "markdown", {}, {}, kMarkdownExtensions, false, kMarkdownLanguages,
     kMarkdownTypes, skip_markdown},
    {Mode::kHtml, "html", kHtmlAliases, {}, kHtmlExtensions, false, kHtmlLanguages, kHtmlTypes,
     skip_html},
    {Mode::kTex, "tex", kTexAliases, {}, kTexExtensions, false, kTexLanguages, kTexTypes, skip_tex},
    {Mode::kMan, "man", {}, {}, kManExtensions, true, kManLanguages, kManTypes, skip_man},
    {Mode::kEmail, "email", {}, {}, kEmailExtensions, false, kEmailLanguages, kEmailTypes,
     skip_email},
    {Mode::kGitCommit, "gitcommit", {}, kGitCommitNames, {}, false, kGitCommitLanguages, {},
     skip_gitcommit},
    {Mode::kRst, "rst", {}, {}, kRstExtensions, false, kRstLanguages, {}, skip_rst},
    {Mode::kAsciidoc, "asciidoc", {}, {}, kAsciidocExtensions, false, kAsciidocLanguages, {},
     skip_asciidoc},
};

// mode_row indexes the table by the enumerator.
constexpr bool rows_in_enumerator_order() {
  for (std::size_t i = 0; i < std::size(kModes); ++i)
    if (static_cast<std::size_t>(kModes[i].mode) != i) return false;
  return true;
}
static_assert(rows_in_enumerator_order());

bool holds(Names names, std::string_view name) {
  for (std::string_view n : names)
    if (n == name) return true;
  return false;
}

bool holds_ignoring_case(Names names, std::string_view name) {
  for (std::string_view n : names)
    if (equal_ignoring_case(n, name)) return true;
  return false;
}

// A path's last name.
std::string_view last_name(std::string_view path) {
  std::size_t slash = path.find_last_of('/');
  return slash == kNone ? path : path.substr(slash + 1);
}

// The extension of a path's last name, after its last dot; empty when none.
std::string_view extension(std::string_view path) {
  std::string_view name = last_name(path);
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

std::span<const ModeRow> modes() { return kModes; }

const ModeRow& mode_row(Mode mode) { return kModes[static_cast<std::size_t>(mode)]; }

std::optional<Mode> mode_named(std::string_view name) {
  for (const ModeRow& row : kModes)
    if (row.name == name || holds(row.aliases, name)) return row.mode;
  return std::nullopt;
}

std::string_view mode_name(Mode mode) { return mode_row(mode).name; }

Mode mode_for_name(std::string_view path) {
  for (const ModeRow& row : kModes)
    if (holds(row.file_names, last_name(path))) return row.mode;
  std::string_view ext = extension(path);
  for (const ModeRow& row : kModes)
    if (holds_ignoring_case(row.extensions, ext) || (row.manual_sections && man_section(ext)))
      return row.mode;
  return Mode::kText;
}

Mode mode_for_language_id(std::string_view id) {
  for (const ModeRow& row : kModes)
    if (holds_ignoring_case(row.language_ids, id)) return row.mode;
  return Mode::kText;
}

std::optional<Mode> mode_for_ispell_type(std::string_view type) {
  if (std::optional<Mode> mode = mode_named(type)) return mode;
  for (const ModeRow& row : kModes)
    if (holds(row.ispell_types, type)) return row.mode;
  return std::nullopt;
}

}  // namespace markup
