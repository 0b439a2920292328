// The manual pages: they render without a warning, and each SYNOPSIS is
// the program's usage line.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "markup/modes.h"

#include "tests/release/release_support.h"
#include "tests/support/harness.h"

namespace {

using harness::TempDir;

// One manual page: its path from the source root, and the usage text with its folded lines joined
// by single blanks.
struct Page {
  const char* file;
  const char* usage;
};

// misfix has to stay the last entry, because the help test picks it by position. Its several usage
// forms stand in one string, since the tests join the lines they read with one blank.
const Page kPages[] = {
    {"man/telvarn.1", "telvarn [source-file [alternate-dictionary]]"},
    {"man/dictupdate.1", "dictupdate [new-words-list [dictionary-file]]"},
    {"man/dictcheck.1", "dictcheck [dictionary-file]"},
    {"man/dictmake.1", "dictmake [-o output] [input]"},
    {"man/misfix.1",
     "misfix [-l | --json | --fix FIXES] [-n N] [-d DICTIONARY] [-p LIST]... FILE... "
     "misfix --add WORD... misfix -a [-d DICTIONARY] [-p LIST]... [--mode=MODE] "
     "misfix --lsp [-d DICTIONARY] [-p LIST]..."},
};

// An empty result means groff is not installed, and the callers then skip.
std::string groff() {
  return release::find_tool("groff");
}

TEST(ManualPages, RenderWithoutWarningsInGroff) {
  if (groff().empty()) GTEST_SKIP() << "groff is not installed";
  TempDir dir;
  for (const Page& page : kPages) {
    SCOPED_TRACE(page.file);
    // -z discards the formatted page, so stderr holds only what groff complains about; -ww turns
    // on every warning.
    harness::Run r = harness::run(groff(), {"-man", "-ww", "-z", release::source_path(page.file)},
                         dir.path, release::tool_options());
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out, "");
  }
}

TEST(ManualPages, PassMandocLint) {
  std::string mandoc = release::find_tool("mandoc");
  if (mandoc.empty()) GTEST_SKIP() << "mandoc is not installed";
  TempDir dir;
  for (const Page& page : kPages) {
    SCOPED_TRACE(page.file);
    // mandoc writes its lint findings to stdout, so an empty stdout is part of passing.
    harness::Run r = harness::run(mandoc, {"-Tlint", release::source_path(page.file)},
                         dir.path, release::tool_options());
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "");
  }
}

TEST(ManualPages, ShowTheUsageLineAsTheSynopsis) {
  if (groff().empty()) GTEST_SKIP() << "groff is not installed";
  TempDir dir;
  for (const Page& page : kPages) {
    SCOPED_TRACE(page.file);
    // Plain text: no bold or underline by overstriking or escapes.
    harness::Run r = harness::run(groff(), {"-man", "-Tascii", "-P-c", "-P-b", "-P-u",
                                   release::source_path(page.file)},
                         dir.path, release::tool_options());
    ASSERT_EQ(r.status, 0);
    std::istringstream text(r.out);
    // A long synopsis is folded onto the lines after it, up to the empty line.
    std::string line, synopsis;
    // Leaves the stream just past the heading. If the heading is missing, the stream is used up,
    // the synopsis stays empty and the comparison fails.
    while (std::getline(text, line))
      if (line == "SYNOPSIS") break;
    // Only the indentation is stripped; blanks inside a line stay, so the page must show the usage
    // with single gaps.
    while (std::getline(text, line) && line.find_first_not_of(' ') != std::string::npos)
      synopsis += (synopsis.empty() ? "" : " ") + line.substr(line.find_first_not_of(' '));
    EXPECT_EQ(synopsis, page.usage);
  }
}

// Words joined by single blanks, as a justified page is read.
std::string single_spaced(const std::string& text) {
  std::istringstream in(text);
  std::string word, out;
  while (in >> word) out += (out.empty() ? "" : " ") + word;
  return out;
}

// misfix(1) names every markup mode of the table, in its order: --mode's
// entry with each mode's other names, and a paragraph each under MARKUP.
TEST(ManualPages, MisfixNamesEveryMarkupModeOfTheTable) {
  // Builds the sentence the page must hold: a mode x with the alias y adds "x (or y), ", and "or
  // auto," closes the list.
  std::string expected = "as MODE: ";
  std::vector<std::string> names;
  for (const markup::ModeRow& row : markup::modes()) {
    expected += std::string(row.name);
    for (std::string_view alias : row.aliases) expected += " (or " + std::string(alias) + ")";
    expected += ", ";
    names.emplace_back(row.name);
  }
  expected += "or auto,";

  std::istringstream source(harness::read_file(release::source_path("man/misfix.1")));
  std::string line;
  std::vector<std::string> tagged;
  bool in_markup = false, after_tp = false;
  while (std::getline(source, line)) {
    // Every section heading switches this, so tags after MARKUP's section are not collected.
    if (line.rfind(".SH ", 0) == 0) in_markup = line == ".SH MARKUP";
    // A bold line counts as a mode's tag only directly after .TP; bold text elsewhere in the
    // section is passed over.
    if (in_markup && after_tp && line.rfind(".B ", 0) == 0) tagged.push_back(line.substr(3));
    // Set last, so that the next turn of the loop sees whether the line before it was .TP.
    after_tp = line == ".TP";
  }
  // Comparing vectors catches a missing, extra or misplaced mode. It comes before the groff check,
  // so it runs without groff too.
  EXPECT_EQ(tagged, names);

  if (groff().empty()) GTEST_SKIP() << "groff is not installed";
  TempDir dir;
  harness::Run r = harness::run(groff(), {"-man", "-Tascii", "-P-c", "-P-b", "-P-u",
                                          release::source_path("man/misfix.1")},
                                dir.path, release::tool_options());
  ASSERT_EQ(r.status, 0);
  std::istringstream text(r.out);
  std::string entry;
  while (std::getline(text, line))
    if (single_spaced(line) == "--mode=MODE") break;
  // Gathers the entry up to its empty line; the folds and widened gaps are squeezed out before the
  // search.
  while (std::getline(text, line) && line.find_first_not_of(' ') != std::string::npos)
    entry += line + " ";
  EXPECT_NE(single_spaced(entry).find(expected), std::string::npos) << entry;
}

// misfix's usage is written once: what --help prints is the SYNOPSIS above
// and the README's block under "## misfix".
TEST(ManualPages, MisfixUsageIsTheOneItsHelpPrintsAndTheReadmeShows) {
  TempDir dir;
  harness::Run r = harness::run(std::string(BUILD_BIN_DIR) + "/misfix", {"--help"}, dir.path);
  ASSERT_EQ(r.status, 0);
  std::istringstream help(r.out);
  std::string line, usage;
  // Both prefixes are seven characters long, so the same substr(7) leaves the bare form. The first
  // line with neither ends the usage.
  while (std::getline(help, line)) {
    std::string_view form;
    if (line.rfind("Usage: ", 0) == 0) form = std::string_view(line).substr(7);
    else if (line.rfind("  or:  ", 0) == 0) form = std::string_view(line).substr(7);
    else break;
    // The form is a view into line, so it is copied here before the next getline overwrites it.
    usage += (usage.empty() ? "" : " ") + std::string(form);
  }
  const Page& page = kPages[std::size(kPages) - 1];
  // Guards the lookup by position above against a reordered table.
  ASSERT_EQ(std::string(page.file), "man/misfix.1");
  EXPECT_EQ(usage, page.usage);

  std::istringstream readme(harness::read_file(release::source_path("README.md")));
  std::string shown;
  while (std::getline(readme, line))
    if (line.rfind("## misfix", 0) == 0) break;
  // Left unread, this line would end the next loop at once, as it lacks the four-blank indent.
  std::getline(readme, line);  // the empty line before the block
  while (std::getline(readme, line) && line.rfind("    ", 0) == 0)
    shown += (shown.empty() ? "" : " ") + line.substr(4);
  EXPECT_EQ(shown, usage);
}

}  // namespace
