// The markup filters, mode by mode: for each document, the words left in
// its prose (runs of letters in the masked copy), so that every case says
// at once what is checked and, by what is missing, what is skipped.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "markup/markup.h"
#include "markup/modes.h"
#include "tests/support/harness.h"

namespace {

using markup::Mode;
using Words = std::vector<std::string>;

// Setting bit 0x20 folds ASCII upper case onto lower: 'A' (0x41) becomes 0x61. Neighbours still
// fall outside the range, since '@' gives 0x60, just under 'a', and '[' gives 0x7b, just over 'z'.
// Bytes above 0x7f fail whether char is signed or not: as negative numbers they lie below 'a', as
// positive ones above 'z'.
bool letter(char c) { return (c | 0x20) >= 'a' && (c | 0x20) <= 'z'; }

// Digits, underscores, apostrophes and non-ASCII bytes all end a run, so "don't" gives "don" and
// "t". Expected lists have to be written split in the same way. Text without letters gives an
// empty list.
Words letter_runs(const std::string& text) {
  Words words;
  // The header has no increment because both paths in the body advance i, by one byte past a
  // non-letter or by a whole run.
  for (std::size_t i = 0; i < text.size();) {
    if (!letter(text[i])) {
      ++i;
      continue;
    }
    // text[i] is already known to be a letter, so the inner loop moves at least one place and no
    // empty word is ever pushed.
    std::size_t b = i;
    while (i < text.size() && letter(text[i])) ++i;
    words.push_back(text.substr(b, i - b));
  }
  return words;
}

// The mask puts spaces where text is skipped and keeps the length, so words on either side of a
// skipped piece cannot run together. Identifiers are skipped by default, which is why mixed-case
// and underscored names vanish from most expected lists below.
Words prose_words(const std::string& document, Mode mode,
                  markup::Identifiers identifiers = markup::Identifiers::kSkipped) {
  return letter_runs(markup::mask_skipped(document, markup::prose_ranges(document, mode, identifiers)));
}

// The lists are compared as whole vectors, so order and repeats count: a word that stands twice in
// the prose is listed twice.
struct Case {
  std::string document;
  Words checked;
};

// EXPECT rather than ASSERT lets the rest of the table run after a failure. The mode and the
// document are printed because a failure inside this helper does not otherwise tell which row it
// came from.
void expect_cases(Mode mode, const std::vector<Case>& cases) {
  for (const Case& c : cases)
    EXPECT_EQ(prose_words(c.document, mode), c.checked)
        << markup::mode_name(mode) << ": " << harness::visible(c.document);
}

// Each document runs in several modes with one expected list, so a row added here must hold
// nothing that one of those modes reads as its own markup, such as a dollar sign, a backtick or a
// leading dot.
TEST(MarkupNames, UrlsAddressesPathsAndDigitsAreSkippedInEveryMode) {
  // The near misses mark the borders. One slash between plain words ("and/or") is prose, while two
  // slashes or a file extension make a path. A dot joins a name only with no space after it, so
  // "end. The" stays. An address needs a dotted domain, so jon@localhost stays. An underscore
  // counts only inside a word: snake_case goes, but __init__ leaves "init". Punctuation after an
  // address is not part of it, though a balanced bracket inside one is.
  std::vector<Case> cases = {
      {"see https://example.org/a_b?x=1 now", {"see", "now"}},
      {"at the end https://example.org/page", {"at", "the", "end"}},
      {"line end http://x.org/a\nnext line", {"line", "end", "next", "line"}},
      {"crlf end http://x.org/a\r\nnext", {"crlf", "end", "next"}},
      {"(see https://en.wikipedia.org/wiki/Foo_(bar)).", {"see"}},
      {"(see https://x.org/y).", {"see"}},
      {"visit www.debian.org, then", {"visit", "then"}},
      {"mail jon.doe+list@mail.example.com today", {"mail", "today"}},
      {"write to mailto:jon@example.com", {"write", "to"}},
      {"an @ alone and jon@localhost stay", {"an", "alone", "and", "jon", "localhost", "stay"}},
      {"edit /etc/fstab or ~/notes and ./configure", {"edit", "or", "and"}},
      {"in src/main.cpp and usr/share/doc", {"in", "and"}},
      {"read README.md and debian.org and os.path", {"read", "and", "and"}},
      {"and/or either/or", {"and", "or", "either", "or"}},
      {"x86_64 utf8 0x1f mp3 v1.2.3 words", {"words"}},
      {"x86-64 builds", {"builds"}},
      {"the end. The start", {"the", "end", "The", "start"}},
      {"GoogleTest xUnit iPhone snake_case x_y plain", {"plain"}},
      {"__init__ and _under_ stay", {"init", "and", "under", "stay"}},
      {"NASA and ALL CAPS stay, so does don't", {"NASA", "and", "ALL", "CAPS", "stay", "so", "does", "don", "t"}},
      {"scheme-less :// alone", {"scheme", "less", "alone"}},
  };
  // Each row is checked once per listed mode, and the failure text names the mode, which tells a
  // fault in one filter from one in the handling of names.
  for (Mode mode : {Mode::kText, Mode::kMarkdown, Mode::kHtml, Mode::kTex, Mode::kMan, Mode::kEmail})
    expect_cases(mode, cases);
}

TEST(MarkupNames, IdentifiersAreKeptWhenAsked) {
  // The kept snake_case comes out as two words only because letter_runs splits at the underscore.
  // The x of x86 is missing although it is a letter: words with digits are skipped whichever
  // setting is asked for.
  EXPECT_EQ(prose_words("GoogleTest snake_case x86", Mode::kText, markup::Identifiers::kKept),
            (Words{"GoogleTest", "snake", "case"}));
}

// A doubled backslash in these literals is one backslash in the document, so the escaped backtick
// row holds a single backslash before each backtick.
TEST(MarkupMarkdown, WhatIsSkippedAndWhatIsChecked) {
  // Unclosed constructs differ: a fence or comment runs to the end of the document, while a code
  // span without its closer is plain text. A fence closes only at a run at least as long as its
  // opener, so ~~~ leaves ~~~~ open. Four spaces make code only after a blank line, and inside a
  // list they count from the item's text: after "1. " (three columns) four spaces are still prose,
  // after "- " (two) six are code. Front matter counts only at the very top and only when closed.
  expect_cases(Mode::kMarkdown, {
      {"# Heading word\n", {"Heading", "word"}},
      {"Use `code span` here\n", {"Use", "here"}},
      {"Use ``a ` nested`` span and ```b `` c``` too\n", {"Use", "span", "and", "too"}},
      {"An `unclosed span stays\n", {"An", "unclosed", "span", "stays"}},
      {"A `span\nacross` lines\n", {"A", "lines"}},
      {"Escaped \\`not code\\` stays\n", {"Escaped", "not", "code", "stays"}},
      {"```sh\nrm -rf foo\n```\nafter\n", {"after"}},
      {"~~~~\ncode\n~~~\nstill code\n~~~~\nafter\n", {"after"}},
      {"```\nnever closed\nanywhere\n", {}},
      {"Para\n\n    indented code\n\nback\n", {"Para", "back"}},
      {"Para line\n    lazy continuation\n", {"Para", "line", "lazy", "continuation"}},
      {"- item one\n\n  continued text\n\n      code in item\n", {"item", "one", "continued", "text"}},
      {"1. first\n\n    still first\n", {"first", "still", "first"}},
      {"- item\n\nout of list\n\n    code again\n", {"item", "out", "of", "list"}},
      {"A [link text](http://x.org/y \"Title\") end\n", {"A", "link", "text", "end"}},
      {"An ![alt words](img/pic.png) end\n", {"An", "alt", "words", "end"}},
      {"A [ref link][refid] and [plain]\n", {"A", "ref", "link", "and", "plain"}},
      {"[refid]: http://x.org/target \"Some title\"\n", {}},
      {"[^1]: a footnote says\n", {"a", "footnote", "says"}},
      {"Autolink <https://x.org/abc> and <jon@x.org> end\n", {"Autolink", "and", "end"}},
      {"Some <span class=\"hl\">inline</span> html\n", {"Some", "inline", "html"}},
      {"A <code>inside</code> tag\n", {"A", "tag"}},
      {"An <!-- inline comment --> gap\n", {"An", "gap"}},
      {"<!--\nblock\n\ncomment\n-->\nafter\n", {"after"}},
      {"<!-- never closed\n\nrest\n", {}},
      {"<script>\nvar x\n</script>\nafter\n", {"after"}},
      {"a < b and c > d\n", {"a", "b", "and", "c", "d"}},
      {"Tom &amp; Jerry &copy;\n", {"Tom", "Jerry"}},
      {"| head | cell |\n|---|---|\n| one | two |\n", {"head", "cell", "one", "two"}},
      {"*emph* and **strong** and _under_\n", {"emph", "and", "strong", "and", "under"}},
      {"> quoted words\n", {"quoted", "words"}},
      {"---\ntitle: Front\ntags: [abc]\n---\nBody\n", {"Body"}},
      {"---\r\ntitle: Front\r\n---\r\nBody\r\n", {"Body"}},
      {"Text\n\n---\ntitle: not front\n---\n", {"Text", "title", "not", "front"}},
      {"---\nno end to it\n", {"no", "end", "to", "it"}},
      {"Line one\r\n\r\n    code\r\nnot\r\n", {"Line", "one", "not"}},
  });
}

// Names of elements match whole and in any case: <TT> and <Tt> are skipped like <tt>, while <ttx>
// is an ordinary tag with its content shown, and </preface> does not end <pre>.
TEST(MarkupHtml, WhatIsSkippedAndWhatIsChecked) {
  // Values of alt and title are prose, quoted or not, but data-alt is another attribute and is
  // skipped. A character reference goes, while &bogus is left as a word. A < that no name follows
  // is text, as in "3<4". An element of skipped content that never ends takes the rest of the
  // document, yet an unclosed quote in a title leaves that rest as the title's own words.
  expect_cases(Mode::kHtml, {
      {"<p class=\"note\">Some text</p>", {"Some", "text"}},
      {"<img src=\"pic.png\" alt=\"a cat\" title='on a mat' width=3>", {"a", "cat", "on", "a", "mat"}},
      {"<img alt=unquoted>", {"unquoted"}},
      {"<img alt=\"Tom &amp; Jerry\">", {"Tom", "Jerry"}},
      {"<a href=\"x\" data-alt=\"no\">yes</a>", {"yes"}},
      {"a &nbsp; b &#233; c &#x1F600; d &bogus e", {"a", "b", "c", "d", "bogus", "e"}},
      {"before <!-- a comment --> after", {"before", "after"}},
      {"before <!-- never closed\nmore", {"before"}},
      {"<!DOCTYPE html><?xml version=\"1.0\"?>words", {"words"}},
      {"<![CDATA[ raw stuff ]]>words", {"words"}},
      {"<script type=\"x\">var foo = bar;</script>text", {"text"}},
      {"<STYLE>p { color: red }</STYLE>text", {"text"}},
      {"<pre>code here</pre> <code>more</code> <kbd>key</kbd> text", {"text"}},
      {"<tt>def()</tt> one <TT>abc</TT> two <Tt>xyz</tT> three", {"one", "two", "three"}},
      {"<tt>never ended", {}},
      {"<ttx>shown</ttx>", {"shown"}},
      {"<script>never ended", {}},
      {"<pre>a</preface> b</pre>c", {"c"}},
      {"text <b unclosed tag to the end", {"text"}},
      {"<a title=\"unclosed quote>words", {"unclosed", "quote", "words"}},
      {"a < b and 3<4 stay", {"a", "b", "and", "stay"}},
      {"<br/>one<br />two</p>", {"one", "two"}},
      {"<svg><text x=\"1\">label</text></svg>", {"label"}},
      {"line one\r\n<p>line two</p>\r\n", {"line", "one", "line", "two"}},
  });
}

TEST(MarkupTex, WhatIsSkippedAndWhatIsChecked) {
  // The row "price \$ then $math$ word" shows why the escape matters: were \$ to open math, it
  // would pair with the next dollar, so "then" would vanish and "math" would appear. Unclosed
  // constructs stop at different places: inline math at a blank line, \verb at the end of its
  // line, a verbatim environment only at the end of the document. Options in square brackets after
  // \begin{figure} go too, as does the column argument of tabular.
  expect_cases(Mode::kTex, {
      {"\\section{Intro words} text", {"Intro", "words", "text"}},
      {"\\emph{stressed} and \\textbf{bold}", {"stressed", "and", "bold"}},
      {"see \\cite[p.~3]{knuth} and \\ref{sec:intro}", {"see", "and"}},
      {"\\label{fig:one}\\usepackage[utf8]{inputenc}\\documentclass[a4paper]{article}", {}},
      {"\\begin{itemize}\\item one\\end{itemize}", {"one"}},
      {"\\begin{figure}[htbp] body \\end{figure}", {"body"}},
      {"\\begin{tabular}{lcr} cell \\end{tabular}", {"cell"}},
      {"text $x + y$ more", {"text", "more"}},
      {"costs \\$5 and \\$6 only", {"costs", "and", "only"}},
      {"price \\$ then $math$ word", {"price", "then", "word"}},
      {"display $$a b$$ and \\[c d\\] and \\(e f\\) end", {"display", "and", "and", "end"}},
      {"\\begin{equation} x = y \\end{equation} after", {"after"}},
      {"\\begin{align*} x \\end{align*} after", {"after"}},
      {"\\begin{verbatim}\nraw text\n\\end{verbatim}\nafter", {"after"}},
      {"\\begin{verbatim} never closed", {}},
      {"inline \\verb|raw text| and \\verb*+more+ after", {"inline", "and", "after"}},
      {"\\verb|not closed\nnext line", {"next", "line"}},
      {"text % a comment\nnext", {"text", "next"}},
      {"fifty \\% off % comment", {"fifty", "off"}},
      {"unclosed $math to\n\nnew paragraph", {"unclosed", "new", "paragraph"}},
      {"\\href{http://x.org}{link text} \\url{http://y.org}", {"link", "text"}},
      {"\\texttt{code} \\footnote{a note}", {"a", "note"}},
      {"line\\\\ break \\newline end", {"line", "break", "end"}},
      {"\\section*{Starred}", {"Starred"}},
      {"crlf % comment\r\nline", {"crlf", "line"}},
      {"trailing backslash \\", {"trailing", "backslash"}},
  });
}

TEST(MarkupMan, WhatIsSkippedAndWhatIsChecked) {
  // Escapes take names in three shapes, one character (\fB), two after a bracket (\f(CW) or any
  // number in square brackets (\f[B]), so "\f(CWcode" must leave exactly "code". In the .Sh family
  // a macro can be called within a line: "Fl v Ar file" is skipped, then a comma or No returns to
  // prose, leaving "some text" or "then words". In a table the lines up to the format's closing
  // dot go, and the cells are prose.
  expect_cases(Mode::kMan, {
      {".TH LS 1 2024-01-01 \"GNU coreutils\"\n.SH NAME\nls \\- list\n", {"NAME", "ls", "list"}},
      {".B bold words\n.BR ls (1)\n", {"bold", "words", "ls"}},
      {"Text \\fBbold\\fR and \\fIitalic\\fP end\n", {"Text", "bold", "and", "italic", "end"}},
      {"\\f(CWcode\\f[B]x\\fR\n", {"code", "x"}},
      {"an \\(em dash \\[bu] bullet \\*(Tm mark \\*[name] str\n", {"an", "dash", "bullet", "mark", "str"}},
      {"size \\s-1small\\s0 and \\s+2big\\s[0] done\n", {"size", "small", "and", "big", "done"}},
      {"size \\s+10big\\s0 and \\n+(ab reg \\n-[name] end\n", {"size", "big", "and", "reg", "end"}},
      {"hyphen \\-\\-long\\-option and \\&dot\n", {"hyphen", "long", "option", "and", "dot"}},
      {"words \\\" a comment\n", {"words"}},
      {".\\\" a comment line\ntext\n", {"text"}},
      {"'\\\" another\ntext\n", {"text"}},
      {".nr PS 10\n.de XX\n.ft B\n..\n.sp 2\ntext\n", {"text"}},
      {".ig\nignored block\n..\nafter\n", {"after"}},
      {".TP 8\n.B \\-v\nverbose output\n", {"v", "verbose", "output"}},
      {".IP \\(bu 4\nitem text\n", {"item", "text"}},
      {".UR https://x.org\nlink\n.UE .\n", {"link"}},
      {"\\w'width'x \\h'3n'y \\l'1i'z\n", {"x", "y", "z"}},
      {".TS\ntab(;);\nl l.\ncell;other\n.TE\n", {"cell", "other"}},
      {".EQ\nx sup 2\n.EN\nafter\n", {"after"}},
      {".Sh DESCRIPTION\n.Nm progname\n.Fl v Ar file Ns , some text\n", {"DESCRIPTION", "some", "text"}},
      {".It Fl x\nprose line\n", {"prose", "line"}},
      {".Xr ls 1 and more\n", {}},
      {".Op Fl a\n.Em emphasised words\n", {"emphasised", "words"}},
      {".Dd $Mdocdate$\n.D1 Pq alias: Ic attach\n", {"alias"}},
      {".D1 Fl v Ar file No then words\n", {"then", "words"}},
      {".Dl Cm attach Fl d\n", {}},
      {".An Kristaps Dzonsons Aq Mt kristaps@bsd.lv\n", {}},
      {".Bd -literal\n.Ed\n.D1\n", {}},
      {"trailing escape \\", {"trailing", "escape"}},
      {".SH SEE ALSO\r\nline two\r\n", {"SEE", "ALSO", "line", "two"}},
  });
}

// Only the Subject field is prose, together with its folded continuation lines. A continuation
// belongs to the field above it, so the second line of Received is skipped with the first.
TEST(MarkupEmail, WhatIsSkippedAndWhatIsChecked) {
  // The first line decides whether there are headers at all: "No header here: just text" has
  // spaces before its colon, so it is body text. A line that is no header also ends the block
  // without a blank line. The signature mark is two dashes and a space, so a bare "--" or "----"
  // ends nothing. Quoting is recognised after leading spaces too.
  expect_cases(Mode::kEmail, {
      {"From: Jon Doe <jon@x.org>\nSubject: Meeting notes\nX-Mailer: Thing\n\nHello there\n",
       {"Meeting", "notes", "Hello", "there"}},
      {"Subject: a long\n subject line\nTo: you\n\nbody\n", {"a", "long", "subject", "line", "body"}},
      {"Received: from a\n  by b with c\n\nbody\n", {"body"}},
      {"From jon Mon Jan 1\nSubject: mbox\n\nbody\n", {"mbox", "body"}},
      {"Hello\n> quoted text\n >> deeper\nreply\n", {"Hello", "reply"}},
      {"Body text\n-- \nSignature Name\nPhone\n", {"Body", "text"}},
      {"Body\r\n-- \r\nSig\r\n", {"Body"}},
      {"Body\n--\nnot a signature\n---- either\n", {"Body", "not", "a", "signature", "either"}},
      {"No header here: just text\n\nmore\n", {"No", "header", "here", "just", "text", "more"}},
      {"To: x\nnot a header line\n", {"not", "a", "header", "line"}},
  });
}

// A message as git leaves it for the editor: the subject, the body and its
// last paragraph's trailers, git's comments, the scissors and the diff.
TEST(MarkupGitCommit, WhatIsSkippedAndWhatIsChecked) {
  // Comments need # in the first column. The scissors line must match in full: the one with a
  // shorter tail is an ordinary comment, and "shown" after it stays. In the quarter rule's row,
  // one trailer of git's own among four lines is just enough. In "Body, # comment, Key: value" the
  // comment does not split the paragraph, so Key shares it with prose and, with no trailer of
  // git's own there, both lines are kept.
  expect_cases(Mode::kGitCommit, {
      {"Fix teh parser\n\nBody words.\n\nSigned-off-by: Jon Doe <jon@x.org>\n"
       "Co-authored-by: Ann Roe <ann@y.org>\n# Please enter the message\n#\n",
       {"Fix", "teh", "parser", "Body", "words"}},
      {"Subject\n# comment\n#no blank\n  # indented is text\n", {"Subject", "indented", "is", "text"}},
      {"Subject\n\nBody\n# ------------------------ >8 ------------------------\n"
       "# Do not modify the line above.\ndiff --git a/x b/x\n+added wordz\n",
       {"Subject", "Body"}},
      {"Subject\r\n\r\nBody\r\n# ------------------------ >8 ------------------------\r\n"
       "+wordz\r\n",
       {"Subject", "Body"}},
      {"Subject\n\n# ------------------------ >8 -----\nshown\n", {"Subject", "shown"}},
      {"Subject\n\nReviewed-by: Ann\n  continued name\nAcked-by: Bo\n", {"Subject"}},
      // Not a block of trailers: a line of prose among them, with no
      // trailer of git's own.
      {"Subject\n\nNote: this stays\nand this too\n", {"Subject", "Note", "this", "stays", "and", "this", "too"}},
      // git's own trailer lets the block hold a quarter of trailers.
      {"Subject\n\nwords one\nwords two\nwords three\nSigned-off-by: Jo\n",
       {"Subject", "words", "one", "words", "two", "words", "three"}},
      {"Subject\n\n(cherry picked from commit abcdef)\n", {"Subject"}},
      // The subject's paragraph is never one of trailers.
      {"Fix: the thing\n", {"Fix", "the", "thing"}},
      {"Fix: the thing\n# comment\n\n", {"Fix", "the", "thing"}},
      // Only the last paragraph holds trailers; comments do not end one.
      {"Subject\n\nKey: kept\n\nBody\n", {"Subject", "Key", "kept", "Body"}},
      {"Subject\n\nBody\n# comment\nKey: value\n\n# more\n", {"Subject", "Body", "Key", "value"}},
      {"Subject\n\nKey: value\n# comment\nOther-Key: x\n\n\n", {"Subject"}},
      {"Subject\n\nKey:value\n", {"Subject"}},
      {"Subject\n\n-Key: value\n", {"Subject", "Key", "value"}},
      {"Subject\n\nTwo words: value\n", {"Subject", "Two", "words", "value"}},
      {"", {}},
  });
}

// Indentation decides how far a block reaches: it goes on through blank lines and ends at the
// first line that is not indented enough, as "After" and "Back" show.
TEST(MarkupRst, WhatIsSkippedAndWhatIsChecked) {
  // For a note only the indented body is prose: "Note" is in the list once, from the body, and
  // "title" is missing because the words after the directive's name are skipped with its options.
  // A code directive loses its body as well. A trailing :: starts a literal block only if indented
  // text follows after a blank line. With an inline opener that is never closed, the rest of that
  // line goes and the next line is checked again.
  expect_cases(Mode::kRst, {
      {"Title\n=====\n\nSome *emphasised* prose.\n", {"Title", "Some", "emphasised", "prose"}},
      {"Use ``raw code`` and :ref:`some-label` or :py:func:`spam` here\n", {"Use", "and", "or", "here"}},
      {"See `the docs <https://x.org/teh>`_ and `Other`_ now\n", {"See", "the", "docs", "and", "Other", "now"}},
      {"A |subst| word\n", {"A", "word"}},
      {"`Link <target>`_ end\n", {"Link", "end"}},
      {".. code-block:: python\n   :linenos:\n\n   teh = code()\n\n   more codez\nAfter\n", {"After"}},
      {".. note:: Note title\n   :class: tip\n\n   Note body words\n", {"Note", "body", "words"}},
      {".. a comment\n   still comment\n\nText\n", {"Text"}},
      {"..\n   empty comment\nText\n", {"Text"}},
      {".. _target: https://x.org\nText\n", {"Text"}},
      {".. [1] Footnote words\n", {"Footnote", "words"}},
      {".. |logo| image:: logo.png\nText\n", {"Text"}},
      {"Example::\n\n    literal teh\n\n  less indented\nBack\n", {"Example", "Back"}},
      {"Paragraph::\nNot literal\n", {"Paragraph", "Not", "literal"}},
      {"- item::\n\n    code here\n\n- next\n", {"item", "next"}},
      {"Not ``closed and :role:`open\nnext\n", {"Not", "next"}},
      {":Author: Someone\n", {"Author", "Someone"}},
      {"a :: b ::: c\n", {"a", "b", "c"}},
      {"crlf ``x``\r\n\r\n.. comment\r\nend\r\n", {"crlf", "end"}},
      // Explicit markup needs a blank line before it; inside a paragraph
      // it is text.
      {"Text\n.. not a comment\n", {"Text", "not", "a", "comment"}},
  });
}

// What a delimited block holds depends on its mark: ----, ...., ++++ and //// hide their content,
// while ==== wraps ordinary prose.
TEST(MarkupAsciidoc, WhatIsSkippedAndWhatIsChecked) {
  // A block closes only at a line of the same length, so ------ is not ended by ---- and runs to
  // the end of the document, though a trailing space on a delimiter does no harm. [source] with no
  // delimiter covers the lines up to the next blank one. Attribute entries, attribute lists and
  // indented literals count only outside a paragraph: after "Para" the same shapes are text. A
  // lone + or backtick is text too.
  expect_cases(Mode::kAsciidoc, {
      {"= Title\n:toc: left\n:author-name: Someone\n:!sectnums:\n\nSome prose.\n",
       {"Title", "Some", "prose"}},
      {"// a comment\n////\nblock comment\n////\nText\n", {"Text"}},
      {"[source,python]\n----\nteh = code()\n----\nAfter\n", {"After"}},
      {"[source]\nteh code\nmore code\n\nAfter\n", {"After"}},
      {"....\nliteral\n....\n++++\n<b>pass</b>\n++++\nText\n", {"Text"}},
      {"------\nnot closed by four\n----\nstill code\n", {}},
      {"---- \ncode\n----\nText\n", {"Text"}},
      {"====\nExample words\n====\n", {"Example", "words"}},
      {"[NOTE]\nA note\n", {"A", "note"}},
      {"image::pic.png[Alt words]\ninclude::part.adoc[]\nText\n", {"Text"}},
      {"Use `raw code` and +pass it+ and ``two`` and {attr-name} here\n", {"Use", "and", "and", "and", "here"}},
      {"See <<section-id,the section>> and <<other>>\n", {"See", "the", "section", "and"}},
      {"Para line\n  indented goes on\n\n  literal teh\n\nBack\n", {"Para", "line", "indented", "goes", "on", "Back"}},
      {"* item\n  continued\n", {"item", "continued"}},
      {".Block title\n[source]\ncode\n\n== Section\n:entry: x\n", {"Block", "title", "Section"}},
      {"Para\n:not-entry: x\n[not-attrs]\n", {"Para", "not", "entry", "x", "not", "attrs"}},
      {"a + b and ` alone\n", {"a", "b", "and", "alone"}},
      {"Text :not: an entry\n", {"Text", "not", "an", "entry"}},
      {"crlf `x`\r\n----\r\ncode\r\n----\r\nend\r\n", {"crlf", "end"}},
  });
}

// Inputs at the edges of each filter's grammar, where a filter that is
// nearly right goes wrong: an end with no start, an escape or a quote inside
// a construct, delimiters that look alike but do not match.
TEST(MarkupOddInputs, EndsWithoutStartsAndLookalikeDelimiters) {
  // The mode stands in each row because this table mixes modes, which is also why it has a loop of
  // its own instead of calling expect_cases.
  struct Odd {
    Mode mode;
    std::string document;
    Words checked;
  };
  // Rows come in near pairs, so that a filter which stops at the first lookalike fails at least
  // one. In "a ``x ``` y`` b" the opener is two long, the run of three does not match, and the
  // later pair closes it. In "a ``x``` y" only the run of three follows, so nothing closes and x
  // and y stay. The data-x row loses even p and q, since that attribute is not prose.
  const std::vector<Odd> cases = {
      // An end tag with nothing open ends nothing and skips only itself.
      {Mode::kHtml, "stray </pre> end tag", {"stray", "end", "tag"}},
      {Mode::kHtml, "one</pre>two<pre>code</pre>three", {"one", "two", "three"}},
      {Mode::kHtml, "a </script> b </style> c </code> d", {"a", "b", "c", "d"}},
      {Mode::kHtml, "</pre><pre>in</pre>out", {"out"}},
      // Within quotes a > is the attribute's, not the tag's end.
      {Mode::kHtml, "<a title=\"x > y\" href=z>link</a> after", {"x", "y", "link", "after"}},
      {Mode::kHtml, "<a data-x='p > q'>text</a>", {"text"}},
      {Mode::kHtml, "<img alt=\"a > b\">words", {"a", "b", "words"}},
      {Mode::kHtml, "<pre class=\"x>y\">code</pre>prose", {"prose"}},
      // An escaped dollar inside math neither ends nor opens math.
      {Mode::kTex, "text $a \\$ b$ after", {"text", "after"}},
      {Mode::kTex, "$$ x \\$ y $$ after", {"after"}},
      {Mode::kTex, "\\(p \\$ q\\) after", {"after"}},
      {Mode::kTex, "pay \\$3 $m$ \\$4 word", {"pay", "word"}},
      // A code span closes only at a run of backticks as long as its opener.
      {Mode::kMarkdown, "a ``x ` y`` b\n", {"a", "b"}},
      {Mode::kMarkdown, "a ``x ``` y`` b\n", {"a", "b"}},
      {Mode::kMarkdown, "a `x `` y` b\n", {"a", "b"}},
      {Mode::kMarkdown, "a ```x `` y ```` z``` b\n", {"a", "b"}},
      {Mode::kMarkdown, "a ``never closed ` here\n", {"a", "never", "closed", "here"}},
      {Mode::kMarkdown, "a ``x``` y\n", {"a", "x", "y"}},
  };
  for (const Odd& c : cases)
    EXPECT_EQ(prose_words(c.document, c.mode), c.checked)
        << markup::mode_name(c.mode) << ": " << harness::visible(c.document);
}

TEST(MarkupText, OnlyTheNamesAreSkipped) {
  // Marks that other modes act on mean nothing here: command and tag names count as words, and
  // neither the quote sign nor the "-- " line hides what follows.
  expect_cases(Mode::kText, {
      {"`code` <b>tag \\emph{x} $math$", {"code", "b", "tag", "emph", "x", "math"}},
      {"> quoted stays\n-- \nsignature stays\n", {"quoted", "stays", "signature", "stays"}},
  });
}

// Ranges are in order, not empty, apart, inside; the mask keeps line ends
// and the Ctrl-Z where they are, and every byte of the prose.
TEST(MarkupRanges, InOrderApartAndTheMaskKeepsEveryPlace) {
  // One string holds what a mask could damage: CRLF pairs, a lone CR at the very end, a Ctrl-Z
  // amid the text and pieces that are skipped. The \x1a escape ends only because < is not a
  // hexadecimal digit; a letter from a to f after it would be read as part of the number.
  std::string doc = "# T\r\n`x` word\x1a<b>\n https://a.b/c\r";
  for (Mode mode : {Mode::kText, Mode::kMarkdown, Mode::kHtml, Mode::kTex, Mode::kMan, Mode::kEmail}) {
    std::vector<markup::Range> ranges = markup::prose_ranges(doc, mode);
    // Holds the end of the range before; with no ranges it stays 0 and the bound check after the
    // loop passes.
    std::size_t after = 0;
    for (std::size_t i = 0; i < ranges.size(); ++i) {
      EXPECT_LT(ranges[i].begin, ranges[i].end);
      // The first range may begin at 0, where a strict comparison with the initial 0 would fail.
      // From the second on, the comparison is strict so that touching ranges fail: 3 to 5 followed
      // by 5 to 9 must be given as one range, 3 to 9.
      if (i > 0) {
        EXPECT_GT(ranges[i].begin, after);
      }
      after = ranges[i].end;
    }
    // As the ends have been shown to rise, checking the last one bounds them all.
    EXPECT_LE(after, doc.size());
    std::string masked = markup::mask_skipped(doc, ranges);
    // ASSERT, because the loop below reads masked at each place of doc and would run past the end
    // of a shorter copy.
    ASSERT_EQ(masked.size(), doc.size());
    for (std::size_t i = 0; i < doc.size(); ++i) {
      char c = doc[i];
      // These three bytes must come through even inside a skipped piece, so that lines in the
      // masked copy start at the same offsets as in the document. Other bytes may turn into a
      // space and nothing else.
      bool kept = c == '\r' || c == '\n' || c == '\x1a';
      EXPECT_TRUE(masked[i] == c || (!kept && masked[i] == ' ')) << i;
    }
  }
  // An escape of a character of several bytes takes it whole.
  for (auto [text, mode] : std::vector<std::pair<std::string, Mode>>{
           {"\\\xc3\xa9t\xc3\xa9", Mode::kTex}, {"\\\xc3\xa9t\xc3\xa9 \\f\xe2\x82\xac", Mode::kMan}}) {
    // In UTF-8 the bytes after the first of a character have the form 10xxxxxx, so a range that
    // begins on one has cut a character in two: 0xa9 & 0xC0 is 0x80.
    for (const markup::Range& r : markup::prose_ranges(text, mode))
      EXPECT_NE(static_cast<unsigned char>(text[r.begin]) & 0xC0, 0x80) << harness::visible(text);
    // The backslash is byte 0 and the two-byte letter is bytes 1 and 2, so prose starts at the t,
    // byte 3. An escape that took only one byte after the backslash would give 2.
    EXPECT_EQ(markup::prose_ranges(text, mode).front().begin, 3u) << harness::visible(text);
  }
  // An empty document gives no range at all rather than one from 0 to 0, which would break the
  // rule that ranges are not empty.
  EXPECT_TRUE(markup::prose_ranges("", Mode::kMarkdown).empty());
  EXPECT_EQ(markup::mask_skipped("", {}), "");
}

TEST(MarkupModes, ByNameByExtensionAndByLanguage) {
  // The field called path also carries the language identifiers in the second table.
  struct Named {
    std::string_view path;
    Mode mode;
  };
  // Only the part after the last slash counts, so dir.md/file is plain text. Whole file names are
  // matched by exact case, extensions in either case. A manual section is one digit from 1 to 9,
  // perhaps with letters after it: 3pm and 1ssl pass, 0 and 10 do not. A leading dot starts no
  // extension, so .md has none. Whatever matches nothing is plain text.
  for (const Named& n : std::vector<Named>{
           {"README.md", Mode::kMarkdown}, {"a/b.MARKDOWN", Mode::kMarkdown},
           {"x.html", Mode::kHtml}, {"x.htm", Mode::kHtml}, {"x.xhtml", Mode::kHtml},
           {"x.xml", Mode::kHtml}, {"x.svg", Mode::kHtml}, {"p.tex", Mode::kTex},
           {"p.ltx", Mode::kTex}, {"p.sty", Mode::kTex}, {"p.cls", Mode::kTex},
           {"refs.bib", Mode::kTex}, {"ls.1", Mode::kMan}, {"x.9", Mode::kMan},
           {"Foo::Bar.3pm", Mode::kMan}, {"openssl.1ssl", Mode::kMan}, {"page.man", Mode::kMan},
           {"mail.eml", Mode::kEmail}, {"notes.txt", Mode::kText}, {"Makefile", Mode::kText},
           {"x.0", Mode::kText}, {"x.10", Mode::kText}, {".md", Mode::kText},
           {".git/COMMIT_EDITMSG", Mode::kGitCommit}, {"COMMIT_EDITMSG", Mode::kGitCommit},
           {"/r/.git/MERGE_MSG", Mode::kGitCommit}, {"TAG_EDITMSG", Mode::kGitCommit},
           {"SQUASH_MSG", Mode::kGitCommit}, {"commit_editmsg", Mode::kText},
           {"COMMIT_EDITMSG/x", Mode::kText}, {"COMMIT_EDITMSG.md", Mode::kMarkdown},
           {"XCOMMIT_EDITMSG", Mode::kText},
           {"doc.rst", Mode::kRst}, {"doc.RST", Mode::kRst}, {"doc.adoc", Mode::kAsciidoc},
           {"doc.asciidoc", Mode::kAsciidoc},
           {"dir.md/file", Mode::kText}, {"x.mdx", Mode::kText}, {"-", Mode::kText}})
    EXPECT_EQ(markup::mode_for_name(n.path), n.mode) << n.path;
  // An unknown identifier, such as python, gives plain text and not an error, so the caller always
  // has a mode to work with.
  for (const Named& n : std::vector<Named>{
           {"markdown", Mode::kMarkdown}, {"html", Mode::kHtml}, {"xml", Mode::kHtml},
           {"latex", Mode::kTex}, {"tex", Mode::kTex}, {"bibtex", Mode::kTex},
           {"plaintext", Mode::kText}, {"mail", Mode::kEmail}, {"groff", Mode::kMan},
           {"gitcommit", Mode::kGitCommit}, {"restructuredtext", Mode::kRst},
           {"asciidoc", Mode::kAsciidoc},
           {"python", Mode::kText}})
    EXPECT_EQ(markup::mode_for_language_id(n.path), n.mode) << n.path;
  // Each name goes to its mode and back. The optional is dereferenced unchecked, so this list may
  // hold only names that mode_named knows.
  for (std::string_view name : {"text", "markdown", "html", "tex", "man", "email", "gitcommit", "rst", "asciidoc"})
    EXPECT_EQ(markup::mode_name(*markup::mode_named(name)), name);
  // An alias is accepted on the way in but is not what mode_name returns, so aliases are compared
  // by mode and kept out of the round trip above.
  EXPECT_EQ(markup::mode_named("xml"), Mode::kHtml);
  EXPECT_EQ(markup::mode_named("latex"), Mode::kTex);
  // This lookup is exact, unlike the one by extension: another case, an extension such as md and
  // the empty string are all refused with an empty optional.
  for (std::string_view bad : {"auto", "", "Markdown", "md", "txt"})
    EXPECT_FALSE(markup::mode_named(bad).has_value()) << bad;
}

// The ispell pipe's type names: a mode's name or alias, or one of the
// formatter and file types editors send, exactly as written.
TEST(MarkupModes, ByIspellType) {
  // The mode is optional because an unknown type has to be told apart from plain text, where
  // mode_for_language_id simply falls back to kText.
  struct Typed {
    std::string_view type;
    std::optional<Mode> mode;
  };
  // The empty results matter as much as the matches: latin1 is no type, TeX differs from tex by
  // case alone, and md is taken here although mode_named refuses it.
  for (const Typed& t : std::vector<Typed>{
           {"tex", Mode::kTex}, {"latex", Mode::kTex}, {"plaintex", Mode::kTex},
           {"nroff", Mode::kMan}, {"troff", Mode::kMan}, {"man", Mode::kMan},
           {"sgml", Mode::kHtml}, {"xml", Mode::kHtml}, {"md", Mode::kMarkdown},
           {"mail", Mode::kEmail}, {"email", Mode::kEmail}, {"txt", Mode::kText},
           {"text", Mode::kText}, {"gitcommit", Mode::kGitCommit}, {"latin1", std::nullopt}, {"TeX", std::nullopt},
           {"", std::nullopt}, {"auto", std::nullopt}})
    EXPECT_EQ(markup::mode_for_ispell_type(t.type), t.mode) << t.type;
}

// Every name in the table leads back to its own row by its lookup, in
// either case where the lookup is case-blind, and none stands in two rows:
// a mode added as a row is found by every front end.
TEST(MarkupModes, EveryNameInTheTableLeadsToItsOwnRow) {
  // Changes ASCII letters only, 'm' (0x6d) to 'M' (0x4d), and leaves digits and signs alone.
  auto upper = [](std::string_view s) {
    std::string u(s);
    for (char& c : u)
      if (c >= 'a' && c <= 'z') c = char(c - 0x20);
    return u;
  };
  // One map for each lookup, because a word may serve several of them, as "html" is both a mode's
  // name and an extension. Names and aliases share the first map, since mode_named answers for
  // both.
  std::map<std::string, Mode> named, file_names, extensions, languages, types;
  // emplace does not replace a key that is there and reports false, so a word repeated within one
  // row fails just as one shared by two rows does.
  auto claim = [](std::map<std::string, Mode>& seen, std::string key, Mode mode) {
    EXPECT_TRUE(seen.emplace(key, mode).second) << key << " is in two rows";
  };
  // Adding a mode means raising this number, a reminder to extend the hand-written tables above as
  // well. ASSERT stops the test here, before any row is read.
  ASSERT_EQ(markup::modes().size(), 9u);
  for (std::size_t i = 0; i < markup::modes().size(); ++i) {
    // It has to be a reference: the next check compares addresses, and a copy would never match.
    const markup::ModeRow& row = markup::modes()[i];
    // Adds the row's name to each failure in this pass of the loop, as most of the checks print
    // only the word that was looked up.
    SCOPED_TRACE(std::string(row.name));
    // Compares identity, not content: mode_row must hand out the very element that modes() holds,
    // so the two cannot drift apart.
    EXPECT_EQ(&markup::mode_row(row.mode), &row);
    EXPECT_EQ(markup::mode_name(row.mode), row.name);
    EXPECT_EQ(markup::mode_named(row.name), row.mode);
    // Checked in both directions: plain text has no filter, and a row for any other mode that
    // lacks one fails.
    EXPECT_EQ(row.filter == nullptr, row.mode == Mode::kText);
    claim(named, std::string(row.name), row.mode);
    for (std::string_view alias : row.aliases) {
      EXPECT_EQ(markup::mode_named(alias), row.mode) << alias;
      // Aliases have to work for the ispell lookup too, without being repeated among the row's
      // ispell types.
      EXPECT_EQ(markup::mode_for_ispell_type(alias), row.mode) << alias;
      claim(named, std::string(alias), row.mode);
    }
    for (std::string_view f : row.file_names) {
      EXPECT_EQ(markup::mode_for_name(f), row.mode) << f;
      // The same name is tried below a directory, since a lookup that compared the whole path
      // would pass the bare form only.
      EXPECT_EQ(markup::mode_for_name("dir/" + std::string(f)), row.mode) << f;
      claim(file_names, std::string(f), row.mode);
    }
    for (std::string_view e : row.extensions) {
      EXPECT_EQ(markup::mode_for_name("dir/file." + std::string(e)), row.mode) << e;
      // Extensions are case-blind, so "md" must be found as FILE.MD too. The table is read as
      // lower case, and upper makes the other form.
      EXPECT_EQ(markup::mode_for_name("FILE." + upper(e)), row.mode) << e;
      claim(extensions, std::string(e), row.mode);
    }
    for (std::string_view id : row.language_ids) {
      EXPECT_EQ(markup::mode_for_language_id(id), row.mode) << id;
      // Language identifiers are case-blind as well, unlike the ispell types below, which are
      // tried only as written.
      EXPECT_EQ(markup::mode_for_language_id(upper(id)), row.mode) << id;
      claim(languages, std::string(id), row.mode);
    }
    for (std::string_view type : row.ispell_types) {
      EXPECT_EQ(markup::mode_for_ispell_type(type), row.mode) << type;
      claim(types, std::string(type), row.mode);
    }
  }
  // A type is read only after the names, so one that is a name too says
  // nothing.
  for (const auto& [type, mode] : types) EXPECT_EQ(named.count(type), 0u) << type;
  // The count and the check after it work together: exactly one row has manual_sections set, and
  // that row is the one for kMan. Either alone would let a second row, or the wrong one, take
  // names such as ls.1.
  EXPECT_EQ(std::count_if(markup::modes().begin(), markup::modes().end(),
                          [](const markup::ModeRow& r) { return r.manual_sections; }),
            1);
  EXPECT_TRUE(markup::mode_row(Mode::kMan).manual_sections);
}

}  // namespace
