// The markup filters: which bytes of a document are prose, as its writer
// means it, and which are markup, code, addresses and names that no spelling
// checker should look at.
//
// The filters know nothing of words or dictionaries.  A document's bytes and
// a mode go in; the ranges of prose come out, in byte offsets of the
// document as it is written.  A checker then looks for words in those ranges
// only; the simplest exact way is to look in `mask_skipped`'s copy, in which
// every skipped byte but CR, LF and Ctrl-Z is a blank, so that every line,
// column and offset stays the document's own.
//
//   text      every byte is prose but the names below
//   markdown  code spans, fenced and indented code, link and image targets,
//             autolinks, reference definitions, inline HTML tags, HTML
//             comments and script/style/pre blocks, entities and YAML front
//             matter are skipped; link text, image alt text, headings,
//             lists, tables and emphasis are prose
//   html      tags with their attribute names and values (but the values
//             of alt and title), entities, comments, <!...> and <?...?>
//             declarations, and the contents of script, style, pre, code,
//             kbd, samp, var and tt are skipped (XML and SVG alike)
//   tex       commands, control symbols, comments, math ($...$, $$...$$,
//             \(...\), \[...\] and the math environments), verbatim-like
//             environments and \verb, and the arguments of the commands
//             that name things rather than say them (\cite, \ref, \label,
//             \usepackage, \begin and \end, \url, \texttt, ...) are skipped
//   man       request and macro names, requests that carry no text (.TH,
//             .nr, .de ... .., .TP's indent ...), comments, font and escape
//             sequences, tbl formats, eqn and pic blocks, the mdoc macros
//             called within a line (.D1 Pq ...), and the code-like
//             arguments of mdoc macros (.Fl, .Ar, .Nm, .Pa ...) are skipped
//   email     the header (but the text of Subject), quoted lines ("> ...")
//             and the signature after a line "-- " are skipped
//   gitcommit git's comment lines ("# ..."), all below the scissors line
//             ("# ---...--- >8 ---...---") where the diff goes, and the
//             trailer lines (Signed-off-by: ...) of the last paragraph
//             are skipped
//   rst       directives with their options, and their contents but for
//             the admonitions' (note, warning ...), comments, link
//             targets, literal blocks after "::", inline literals, roles
//             with their text, substitutions and the <address> of a link
//             are skipped; a link's text is prose
//   asciidoc  attribute entries, comments, listing, literal, passthrough
//             and source blocks, literal (indented) paragraphs, block
//             attribute lines, block macros (image::, include::), inline
//             literals (`x`, +x+), attribute references and cross
//             references' ids are skipped
//
// In every mode, text included, these names are skipped wherever they stand
// in prose: URLs (with a scheme, or starting "www."), e-mail addresses,
// file paths (/usr/share, ~/notes, ./run, src/main.cpp, a/b/c), dotted names
// (debian.org, main.cpp, os.path), tokens holding a digit (x86_64, utf8,
// 0x1f), and identifiers: a word with a capital after a small letter
// (GoogleTest, xUnit) or with an underscore inside (snake_case).
// Identifiers are skipped rather than checked by their parts: measured on
// the documents of a Debian system, their parts were mostly names of code
// and products, and the real misspellings among them were few (see
// bench/README.md).
//
// No function here throws but for want of memory, which the program's
// handler turns into its run-time error 203.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace markup {

// A row each in modes.cpp, in this order.
enum class Mode { kText, kMarkdown, kHtml, kTex, kMan, kEmail, kGitCommit, kRst, kAsciidoc };

// Bytes [begin, end) of the document.
struct Range {
  std::size_t begin = 0;
  std::size_t end = 0;
};

// Identifiers (GoogleTest, snake_case) left to the checker: only to measure
// what skipping them gains.
enum class Identifiers { kSkipped, kKept };

// The prose of `document` read in `mode`: ranges in order, none empty, with
// at least one skipped byte between two of them, all inside the document.
std::vector<Range> prose_ranges(std::string_view document, Mode mode,
                                Identifiers identifiers = Identifiers::kSkipped);

// A copy of `document` in which every byte outside `prose` is a blank,
// except CR, LF (lines stay where they are) and Ctrl-Z (the text still ends
// where it ended).
std::string mask_skipped(std::string_view document, const std::vector<Range>& prose);

// The lookups below read the table of modes (modes.h).

// The mode of a --mode name, or of an alias ("xml", "latex"); empty for any
// other name, "auto" included.
std::optional<Mode> mode_named(std::string_view name);

// The name of a mode, as mode_named reads it.
std::string_view mode_name(Mode mode);

// The mode for a file by its whole name, wherever it stands
// (.git/COMMIT_EDITMSG), or else by its name's extension, in any case (.md,
// .HTML, .3pm); text for any other.
Mode mode_for_name(std::string_view path);

// The mode for an editor's language identifier (markdown, latex, groff
// ...); text for any other.
Mode mode_for_language_id(std::string_view id);

}  // namespace markup
