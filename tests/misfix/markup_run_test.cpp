// misfix reading documents by their markup, end to end: only the prose is
// checked, every place it reports is the document's as written, and --fix
// changes only the words checked.
#include <gtest/gtest.h>

#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "tests/support/harness.h"
#include "tests/support/pty.h"

namespace {

using Files = std::map<std::string, std::string>;

const std::string kDictionary = harness::word_list(
    {"a", "and", "build", "code", "example", "see", "site", "the", "then", "this", "to", "with"});

// A README as people write them: a URL, a code span, fenced code, a link,
// an identifier; "teh" stands in code and in prose, "exampel" in prose only.
const std::string kReadme =
    "# Teh example\r\n"
    "\r\n"
    "See https://example.org/teh and `teh_build --cpp`.\r\n"
    "\r\n"
    "```sh\r\n"
    "teh install\r\n"
    "```\r\n"
    "\r\n"
    "Then [teh site](http://x.org/teh) with GoogleTest, exampel code.\r\n";

harness::Run misfix(const harness::TempDir& dir, const std::vector<std::string>& args,
                    const harness::Options& options = {}) {
  return harness::run(MISFIX_EXE, args, dir.path, options);
}

void put_readme(const harness::TempDir& dir, const std::string& name = "README.md") {
  harness::write_file(dir / "TELVARN.LIS", kDictionary);
  harness::write_file(dir / name, kReadme);
}

const std::string kProseList =
    "README.md:1:3: Teh:\n"
    "README.md:9:7: teh:\n"
    "README.md:9:52: exampel:\n";

TEST(Markup, ListFlagsOnlyTheProseOfAMarkdownFile) {
  harness::TempDir dir;
  put_readme(dir);
  auto r = misfix(dir, {"-l", "-n", "0", "README.md"});
  EXPECT_EQ(r.out, kProseList);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(harness::files_in(dir.path),
            (Files{{"TELVARN.LIS", kDictionary}, {"README.md", kReadme}}));
}

// The JSON offsets and lengths are those of the document as written.
TEST(Markup, JsonOffsetsAreTheDocumentsOwn) {
  harness::TempDir dir;
  put_readme(dir);
  auto r = misfix(dir, {"--json", "-n", "0", "README.md"});
  std::size_t teh = kReadme.find("[teh") + 1, exampel = kReadme.find("exampel");
  EXPECT_EQ(r.out,
            "{\"file\":\"README.md\",\"line\":1,\"column\":3,\"offset\":2,\"length\":3,"
            "\"word\":\"Teh\",\"checked\":\"teh\",\"suggestions\":[]}\n"
            "{\"file\":\"README.md\",\"line\":9,\"column\":7,\"offset\":" + std::to_string(teh) +
                ",\"length\":3,\"word\":\"teh\",\"checked\":\"teh\",\"suggestions\":[]}\n"
                "{\"file\":\"README.md\",\"line\":9,\"column\":52,\"offset\":" +
                std::to_string(exampel) +
                ",\"length\":7,\"word\":\"exampel\",\"checked\":\"exampel\",\"suggestions\":[]}\n");
  EXPECT_EQ(r.status, 1);
}

std::string renamed(std::string list, const std::string& from, const std::string& to) {
  for (std::size_t at = list.find(from); at != std::string::npos; at = list.find(from, at + to.size()))
    list.replace(at, from.size(), to);
  return list;
}

// What auto finds by the name, --mode names for any file and for standard
// input, which is text unless --mode says otherwise.
TEST(Markup, ModeByNameByOptionAndForStandardInput) {
  harness::TempDir dir;
  put_readme(dir);
  put_readme(dir, "README.txt");
  auto text = misfix(dir, {"-l", "-n", "0", "README.txt"});
  // As text, the code and the link's words are checked too; the URLs, the
  // identifiers and the name with a dot are still skipped.
  EXPECT_EQ(text.out,
            "README.txt:1:3: Teh:\n"
            "README.txt:3:46: cpp:\n"
            "README.txt:5:4: sh:\n"
            "README.txt:6:1: teh:\n"
            "README.txt:6:5: install:\n"
            "README.txt:9:7: teh:\n"
            "README.txt:9:52: exampel:\n");
  auto forced = misfix(dir, {"-l", "-n", "0", "--mode=markdown", "README.txt"});
  EXPECT_EQ(forced.out, renamed(kProseList, "README.md", "README.txt"));
  EXPECT_EQ(misfix(dir, {"-l", "-n", "0", "--mode", "text", "README.md"}).out,
            renamed(text.out, "README.txt", "README.md"));
  EXPECT_EQ(misfix(dir, {"-l", "-n", "0", "--mode=auto", "README.md"}).out, kProseList);

  harness::Options in;
  in.input = kReadme;
  auto bare = misfix(dir, {"-l"}, in);
  EXPECT_EQ(bare.out, "Teh\ncpp\nsh\nteh\ninstall\nteh\nexampel\n");
  auto markdown_in = misfix(dir, {"-l", "--mode=markdown"}, in);
  EXPECT_EQ(markdown_in.out, "Teh\nteh\nexampel\n");
  EXPECT_EQ(markdown_in.status, 0);
}

// --fix replaces only the words of the prose: the same word in the code,
// the URLs and the link target stays as it was.
TEST(Markup, FixChangesOnlyTheProse) {
  harness::TempDir dir;
  put_readme(dir);
  const std::string fixes = "teh the\nexampel example\n";
  harness::write_file(dir / "FIXES", fixes);
  auto r = misfix(dir, {"--fix", "FIXES", "README.md"});
  EXPECT_EQ(r.out, "README.md: replaced 3 occurrences of 2 words\nREADME.MIS: 0 words kept\n");
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.status, 0);
  std::string fixed = kReadme;
  fixed.replace(fixed.find("exampel"), 7, "example");
  fixed.replace(fixed.find("[teh") + 1, 3, "the");
  fixed.replace(2, 3, "The");
  EXPECT_EQ(harness::files_in(dir.path),
            (Files{{"TELVARN.LIS", kDictionary},
                   {"FIXES", fixes},
                   {"README.md", fixed},
                   {"README.MIS", harness::word_list({})}}));
}

// A message as `git commit -v` leaves it for the editor, found by its name
// under .git: the subject, the body and the prose around a trailer are
// checked; git's comments, the trailers and the diff below the scissors
// ("teh" in each) are not.
TEST(Markup, ListChecksACommitMessageAboveItsScissors) {
  harness::TempDir dir;
  harness::write_file(dir / "TELVARN.LIS", kDictionary);
  std::filesystem::create_directory(dir.path + "/.git");
  const std::string message =
      "Teh example\n"
      "\n"
      "Then this exampel code.\n"
      "\n"
      "Signed-off-by: Teh Author <teh@example.org>\n"
      "# Please enter teh message. Lines starting\n"
      "# with '#' will be ignored.\n"
      "# ------------------------ >8 ------------------------\n"
      "# Do not modify or remove the line above.\n"
      "diff --git a/teh b/teh\n"
      "+teh exampel\n";
  harness::write_file(dir / ".git/COMMIT_EDITMSG", message);
  auto r = misfix(dir, {"-l", "-n", "0", ".git/COMMIT_EDITMSG"});
  EXPECT_EQ(r.out,
            ".git/COMMIT_EDITMSG:1:1: Teh:\n"
            ".git/COMMIT_EDITMSG:3:11: exampel:\n");
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(harness::files_in(dir.path),
            (Files{{"TELVARN.LIS", kDictionary}, {".git/COMMIT_EDITMSG", message}}));
  // Read as text, every "teh" is one.
  auto text = misfix(dir, {"-l", "-n", "0", "--mode=text", ".git/COMMIT_EDITMSG"});
  EXPECT_NE(text.out.find(".git/COMMIT_EDITMSG:11:2: teh:\n"), std::string::npos) << text.out;
}

TEST(Markup, ABadModeIsAUsageError) {
  const std::string usage =
      "Usage: misfix [-l | --json | --fix FIXES] [-n N] [-d DICTIONARY] [-p LIST]... FILE...\n"
      "  or:  misfix --add WORD...\n"
      "  or:  misfix -a [-d DICTIONARY] [-p LIST]... [--mode=MODE]\n"
      "  or:  misfix --lsp [-d DICTIONARY] [-p LIST]...\n"
      "Try 'misfix --help' for more information.\n";
  struct Case {
    std::vector<std::string> args;
    std::string err;
  };
  const std::vector<Case> cases = {
      {{"-l", "--mode=restructured", "README.md"},
       "misfix: invalid mode: 'restructured' (text, markdown, html, tex, man, email, gitcommit, rst, asciidoc or auto)\n"},
      {{"-l", "--mode=", "README.md"},
       "misfix: invalid mode: '' (text, markdown, html, tex, man, email, gitcommit, rst, asciidoc or auto)\n"},
      {{"-l", "--mode=Markdown", "README.md"},
       "misfix: invalid mode: 'Markdown' (text, markdown, html, tex, man, email, gitcommit, rst, asciidoc or auto)\n"},
      {{"-l", "README.md", "--mode"}, "misfix: option '--mode' requires an argument\n"},
      {{"-l", "--mo=markdown", "README.md"}, "misfix: unknown option '--mo'\n"},
      {{"--add", "--mode=auto", "word"}, "misfix: --add excludes --mode\n"},
  };
  for (const Case& c : cases) {
    harness::TempDir dir;
    put_readme(dir);
    auto r = misfix(dir, c.args);
    EXPECT_EQ(r.out, "") << c.args[1];
    EXPECT_EQ(r.err, c.err + usage) << c.args[1];
    EXPECT_EQ(r.status, 2) << c.args[1];
  }
}

// Openers that are never closed, over a whole megabyte: each is looked
// for once, so the run ends as soon as a plain one would (the limit of
// the run is only against a hang).
TEST(Markup, OpenersNeverClosedDoNotHoldTheRunUp) {
  struct Case {
    std::string name;
    std::string unit;
  };
  const std::vector<Case> cases = {
      {"tags.md", "<a "},       {"links.md", "[a]("},   {"dest.md", "[a](<"},
      {"code.md", "<code>"},    {"verb.tex", "\\verb|"}, {"refs.md", "[\n"},
      {"paren.txt", "http://a.b)"}, {"quote.html", "<a title=\""}, {"esc.1", "\\w'"},
      {"tt.html", "<tt>"},      {"role.rst", "``a:b:c"},  {"colons.rst", ":a:a:a:a`"},
      {"link.rst", "`a <b>"},   {"attr.adoc", "{a "},    {"xref.adoc", "<<a "},
      {"lit.adoc", "`a +"},     {"D1.1", ".D1 Pq Ic a\n"}, {"COMMIT_EDITMSG", "\nKey: v\n #\n"},
  };
  for (const Case& c : cases) {
    harness::TempDir dir;
    harness::write_file(dir / "TELVARN.LIS", kDictionary);
    std::string doc;
    while (doc.size() < (1u << 20)) doc += c.unit;
    harness::write_file(dir / c.name, doc);
    auto r = misfix(dir, {"-l", "-n", "0", c.name});
    EXPECT_NE(r.status, -1) << c.name << " did not end";
    EXPECT_EQ(r.err, "") << c.name;
  }
}

// Each mode on a document of its kind, by its name: what each flags is
// the prose's misspelling only.
TEST(Markup, EveryModeByItsExtension) {
  struct Case {
    std::string name;
    std::string document;
    std::string out;
  };
  const std::vector<Case> cases = {
      {"page.html", "<p class=\"teh\">see <b>exampel</b><!-- teh --></p>\n", "page.html:1:23: exampel:\n"},
      {"paper.tex", "\\section{Exampel} see \\cite{teh} $teh$ % teh\n", "paper.tex:1:10: Exampel:\n"},
      {"tool.1", ".TH TEH 1\n.B exampel\n\\fBteh\\fR\n", "tool.1:2:4: exampel:\ntool.1:3:4: teh:\n"},
      {"note.eml", "To: teh@x.org\nSubject: exampel\n\nsee\n> teh\n-- \nteh\n", "note.eml:2:10: exampel:\n"},
      {"MERGE_MSG", "See exampel\n\n# Conflicts:\n#\tteh\n", "MERGE_MSG:1:5: exampel:\n"},
      {"doc.rst", "See ``teh`` and :ref:`teh`\n\n.. code-block:: sh\n\n   teh\n\nexampel\n",
       "doc.rst:7:1: exampel:\n"},
      {"doc.adoc", ":teh: x\n\n[source]\n----\nteh\n----\nSee `teh` exampel\n", "doc.adoc:7:11: exampel:\n"},
  };
  for (const Case& c : cases) {
    harness::TempDir dir;
    harness::write_file(dir / "TELVARN.LIS", kDictionary);
    harness::write_file(dir / c.name, c.document);
    auto r = misfix(dir, {"-l", "-n", "0", c.name});
    EXPECT_EQ(r.out, c.out) << c.name;
    EXPECT_EQ(r.status, 1) << c.name;
  }
}

// At a terminal the review stands on the prose's occurrence alone and shows
// its line as written, the code span's backticks and all.
TEST(Markup, TheReviewShowsTheMarkupAroundAnOccurrence) {
  harness::TempDir dir;
  harness::write_file(dir / "TELVARN.LIS", harness::word_list({"run", "the", "then"}));
  harness::write_file(dir / "notes.md", "Run `teh` then teh.\n");
  harness::Terminal t;
  try {
    t = harness::start_on_terminal(MISFIX_EXE, {"notes.md"}, dir.path, {"PATH=/usr/bin:/bin"}, true);
  } catch (const std::runtime_error&) {
    GTEST_SKIP() << "no pseudo-terminal";
  }
  constexpr int kHang = 30000;  // milliseconds, only against a hang
  ASSERT_TRUE(harness::wait_for(t, "notes.md:1:16: teh   word 1 of 1, 1st of 1", kHang))
      << harness::visible(t.seen);
  ASSERT_TRUE(harness::wait_for(t, "\r\n> ", kHang)) << harness::visible(t.seen);
  EXPECT_NE(t.seen.find("Run `teh` then \x1b[7mteh\x1b[27m."), std::string::npos)
      << harness::visible(t.seen);
  harness::type(t, "q");
  EXPECT_EQ(harness::wait_for_exit(t, kHang), 1);
}

}  // namespace
