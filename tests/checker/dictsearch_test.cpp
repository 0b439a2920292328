// The dictionary search: PATH lookup, path elements, the separator rule and
// the order in which candidates are opened.
#include "spelling/dictsearch.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/harness.h"

using namespace telvarn;

namespace {

// ---- PATH lookup --------------------------------------------------------

struct LookupCase {
  const char* what;
  // Order matters: the strings are walked front to back and an empty one stops the walk, so a PATH
  // placed after it is not found.
  std::vector<std::string> environment;
  std::string path;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// LookupCase; a failing case is then listed by its label.
void PrintTo(const LookupCase& c, std::ostream* os) { *os << c.what; }

class PathLookup : public ::testing::TestWithParam<LookupCase> {};

TEST_P(PathLookup, FindsTheFirstStringWithAValue) {
  EXPECT_EQ(path_lookup(GetParam().environment), GetParam().path) << GetParam().what;
}

// Longer than the 250 characters kept of a DOS list, so a cut shows in the result. With a
// backslash put in front, 249 of these remain, because the backslash counts towards the 250.
const std::string kLong(300, 'x');

// A match needs PATH= at the very start of a string and something after it: "A=1PATH=Q" and a bare
// "PATH=" are both skipped, while "PATH=PATH=Q" yields "PATH=Q" because only the leading name is
// taken off.
INSTANTIATE_TEST_SUITE_P(
    Table, PathLookup,
    ::testing::Values(
        LookupCase{"no PATH", {"HOME=/root", "TERM=vt100"}, ""},
        LookupCase{"no strings", {}, ""},
        LookupCase{"plain", {"HOME=/root", "PATH=D:\\TOOLS;E:\\BIN"}, "D:\\TOOLS;E:\\BIN"},
        LookupCase{"host list as shown", {"PATH=/usr/bin;/bin"}, "/usr/bin;/bin"},
        LookupCase{"another name ending in PATH",
                   {"LIBRARY_PATH=/usr/lib", "XPATH=D:\\X", "PATH=D:\\TOOLS"}, "D:\\TOOLS"},
        LookupCase{"PATH= inside a value", {"A=1PATH=Q", "PATH=D:\\TOOLS"}, "D:\\TOOLS"},
        LookupCase{"first occurrence", {"PATH=PATH=Q"}, "PATH=Q"},
        LookupCase{"empty value passed over", {"PATH=", "XPATH=", "PATH=D:\\T"}, "D:\\T"},
        LookupCase{"case matters", {"Path=D:\\X", "path=D:\\Y"}, ""},
        LookupCase{"empty string ends the walk", {"HOME=/", "", "PATH=D:\\T"}, ""},
        LookupCase{"first PATH with a value wins", {"PATH=D:\\A", "PATH=D:\\B"}, "D:\\A"},
        LookupCase{"long value keeps 250", {"PATH=" + kLong}, std::string(250, 'x')},
        // The host's own list is taken whole, however long.
        LookupCase{"long host list whole", {"PATH=/" + kLong + ";/bin"}, "/" + kLong + ";/bin"},
        LookupCase{"long DOS list from a slash-less value", {"PATH=\\" + kLong},
                   "\\" + std::string(249, 'x')},
        LookupCase{"long string before the host list",
                   {"XPATH=" + kLong, "PATH=/usr/bin;/bin"}, "/usr/bin;/bin"}));

// ---- path elements and the separator -----------------------------------

TEST(NextPathElement, TakesElementsOffTheFront) {
  struct Step {
    std::string list, element, rest;
  };
  // "D:\TOOLS;" and "D:\TOOLS" leave the same empty rest, so a closing semicolon adds no element.
  // "A;;B" leaves ";B", whose next element is empty, and that is what ends a search.
  const Step steps[] = {
      {"", "", ""},
      {"D:\\TOOLS", "D:\\TOOLS", ""},
      {"D:\\TOOLS;E:\\BIN", "D:\\TOOLS", "E:\\BIN"},
      {"D:\\TOOLS;", "D:\\TOOLS", ""},
      {";D:\\TOOLS", "", "D:\\TOOLS"},
      {"A;;B", "A", ";B"},
      {";", "", ""},
  };
  for (const Step& s : steps) {
    // The call shortens the string it is given, so it works on a copy and the table row stays
    // intact for the messages.
    std::string list = s.list;
    std::string element = next_path_element(list);
    EXPECT_EQ(element, s.element) << s.list;
    EXPECT_EQ(list, s.rest) << s.list;
  }
}

TEST(SeparatorRule, JoinsElementAndFileName) {
  struct Row {
    std::string element, candidate;
  };
  // No backslash is added when the element is empty or when its first ":" or first "\" is also its
  // last character. "D:\" has its first backslash at the end and gets none; in "D:\TOOLS\" the
  // first one is at index 2, so another is added and the name has two in a row.
  const Row rows[] = {
      {"", "TELVARN.LIS"},
      {"D:\\TOOLS", "D:\\TOOLS\\TELVARN.LIS"},
      {"D:\\", "D:\\TELVARN.LIS"},
      {"D:", "D:TELVARN.LIS"},
      {"\\", "\\TELVARN.LIS"},
      {"TOOLS\\", "TOOLS\\TELVARN.LIS"},
      {"D:\\TOOLS\\", "D:\\TOOLS\\\\TELVARN.LIS"},
      {"\\TOOLS\\", "\\TOOLS\\\\TELVARN.LIS"},
      {"/usr/share/telvarn", "/usr/share/telvarn\\TELVARN.LIS"},
      {"A:B:", "A:B:\\TELVARN.LIS"},  // only the first ":" is looked at
  };
  for (const Row& r : rows) EXPECT_EQ(candidate_name(r.element), r.candidate) << r.element;
  // The full name would be 250 + 12 = 262 characters; it is cut to 255, which leaves the backslash
  // and four letters of the file name.
  EXPECT_EQ(candidate_name(std::string(250, 'd')), std::string(250, 'd') + "\\TELV");
  // A host directory is kept whole.
  EXPECT_EQ(candidate_name("/" + std::string(300, 'd')),
            "/" + std::string(300, 'd') + "\\TELVARN.LIS");
}

// ---- the search ---------------------------------------------------------

// Runs each search in a fresh current directory with directories D1 and D2.
class Search : public ::testing::Test {
 protected:
  harness::TempDir dir;
  // Taken while the fixture is constructed, before SetUp moves the process, so TearDown can go
  // back.
  std::filesystem::path previous = std::filesystem::current_path();
  TextFile dictionary;
  // Owned by the fixture so that it outlasts an opened dictionary, which TearDown closes at the
  // latest.
  std::vector<unsigned char> buffer = std::vector<unsigned char>(kDictionaryBufferSize);

  void SetUp() override {
    std::filesystem::create_directory(dir / "D1");
    std::filesystem::create_directory(dir / "D2");
    std::filesystem::current_path(dir.path);
  }
  // Runs before the members are destroyed, so the file is closed and the process has left the
  // directory by the time `dir` goes away.
  void TearDown() override {
    if (dictionary.mode != FileMode::kClosed) close(dictionary);
    std::filesystem::current_path(previous);
  }
  // The text names the place it was written to, so reading it back tells which candidate was
  // opened.
  void put(const std::string& where) {
    harness::write_file(dir / where, "from " + where);
  }
  // The search under PATH=`path`, with "$D1" and "$D2" standing for the two
  // directories; returns its result.
  int search(std::string path) {
    // Replaces every occurrence of each mark. The inner loop ends because the inserted path is
    // expected to hold no mark itself.
    for (const char* d : {"D1", "D2"}) {
      std::string mark = std::string("$") + d;
      for (std::size_t at; (at = path.find(mark)) != std::string::npos;)
        path.replace(at, mark.size(), dir / d);
    }
    return dictionary_search(dictionary, buffer, {"HOME=/", "PATH=" + path});
  }
  // Reads to the end but leaves the file open: a test that searches again after this closes the
  // dictionary first.
  std::string opened() {
    // A fatal ASSERT cannot be used here, since it needs a function returning void.
    EXPECT_EQ(dictionary.mode, FileMode::kReading);
    std::string text;
    while (!at_eof(dictionary)) text += char(read_char(dictionary));
    return text;
  }
};

TEST_F(Search, CurrentDirectoryComesFirst) {
  put("TELVARN.LIS");
  put("D1/TELVARN.LIS");
  EXPECT_EQ(search("$D1"), 0);
  EXPECT_EQ(dictionary.name, "TELVARN.LIS");
  EXPECT_EQ(opened(), "from TELVARN.LIS");
}

TEST_F(Search, ElementsAreTriedInOrder) {
  put("D2/TELVARN.LIS");
  EXPECT_EQ(search("$D1;$D2"), 0);
  // The name keeps the backslash of the join, although the file is opened on a host whose
  // separator is a slash.
  EXPECT_EQ(dictionary.name, dir / "D2" + "\\TELVARN.LIS");
  EXPECT_EQ(opened(), "from D2/TELVARN.LIS");
  close(dictionary);
  // D2 still has its file, so the changed result below comes from the order of the elements alone.
  put("D1/TELVARN.LIS");
  EXPECT_EQ(search("$D1;$D2"), 0);
  EXPECT_EQ(opened(), "from D1/TELVARN.LIS");
}

TEST_F(Search, TrailingSemicolonChangesNothing) {
  put("D1/TELVARN.LIS");
  EXPECT_EQ(search("$D1;"), 0);
  EXPECT_EQ(opened(), "from D1/TELVARN.LIS");
}

// D2 holds a dictionary in both searches but is never reached: the empty element stops the walk,
// in the middle of the list or at its start, and the result is that of the candidate tried before
// it.
TEST_F(Search, EmptyElementEndsTheSearch) {
  put("D2/TELVARN.LIS");
  EXPECT_EQ(search("$D1;;$D2"), kErrFileNotFound);
  EXPECT_EQ(dictionary.mode, FileMode::kClosed);
  EXPECT_EQ(search(";$D2"), kErrFileNotFound);
  EXPECT_EQ(dictionary.mode, FileMode::kClosed);
}

TEST_F(Search, FailureReportsTheLastCandidate) {
  // The current directory gives 2 (no such file), the missing directory 3.
  EXPECT_EQ(search("$D1;/no/such/dir"), kErrPathNotFound);
  // Same two elements reversed: D1 exists but has no dictionary, so its error 2 replaces the 3 of
  // the missing directory.
  EXPECT_EQ(search("/no/such/dir;$D1"), kErrFileNotFound);
  EXPECT_EQ(dictionary_search(dictionary, buffer, {}), kErrFileNotFound);
  EXPECT_EQ(dictionary.mode, FileMode::kClosed);
}

TEST_F(Search, CandidateThatCannotBeOpenedIsPassedOver) {
  std::filesystem::create_directory(dir / "TELVARN.LIS");  // a directory: error 5
  put("D1/TELVARN.LIS");
  EXPECT_EQ(search("$D1"), 0);
  EXPECT_EQ(opened(), "from D1/TELVARN.LIS");
  close(dictionary);
  // The later failure in D2 replaces the error 5 of the current directory. Without a PATH, as in
  // the next check, nothing follows and the 5 is returned.
  EXPECT_EQ(search("$D2"), kErrFileNotFound);
  EXPECT_EQ(dictionary_search(dictionary, buffer, {}), kErrAccessDenied);
}

TEST_F(Search, BackslashEndingsAreJoinedAsTyped) {
  put("D1/TELVARN.LIS");
  std::string dos = dir / "D1";
  for (char& c : dos)
    if (c == '/') c = '\\';
  // Its only backslash at the end: nothing added.
  EXPECT_EQ(search("D1\\"), 0);
  EXPECT_EQ(dictionary.name, "D1\\TELVARN.LIS");
  close(dictionary);
  // An earlier backslash too: a second one is added, and the name opens as
  // it stands.
  EXPECT_EQ(search(dos + "\\"), 0);
  EXPECT_EQ(dictionary.name, dos + "\\\\TELVARN.LIS");
  EXPECT_EQ(opened(), "from D1/TELVARN.LIS");
}

// A directory of the host PATH past its 250th character is searched.
TEST_F(Search, LongHostPathIsSearchedToItsEnd) {
  // Each missing entry below takes 28 characters, so this directory starts at offset 84 and its
  // 200-letter name runs past 250. A list cut there would name a directory that does not exist.
  std::string deep = dir / std::string(200, 'p');
  std::filesystem::create_directory(deep);
  harness::write_file(deep + "/TELVARN.LIS", "from deep");
  std::string list;
  for (int i = 0; i < 3; ++i) list += "/no/such/directory/number/" + std::to_string(i) + ";";
  list += deep;
  ASSERT_GT(list.size(), 255u);
  EXPECT_EQ(search(list), 0);
  EXPECT_EQ(opened(), "from deep");
}

// After the search: the program's own directory, then ../share/telvarn from
// it, as host paths opened as they stand.
TEST_F(Search, ProgramDictionaryBesideItThenInTheDataDirectory) {
  // The backslash is part of a directory name here. Turning it into a slash, as is done for PATH
  // candidates, would look for "fix" inside "pre" and find nothing.
  std::filesystem::create_directories(dir / "pre\\fix/bin");
  std::filesystem::create_directories(dir / "pre\\fix/share/telvarn");
  std::string bin = dir / "pre\\fix/bin";
  EXPECT_EQ(program_dictionary_paths(bin),
            (std::vector<std::string>{bin + "/TELVARN.LIS",
                                      bin + "/../share/telvarn/TELVARN.LIS"}));
  EXPECT_EQ(program_dictionary_paths(""), std::vector<std::string>{});
  EXPECT_EQ(program_dictionary_search(dictionary, buffer, bin), kErrFileNotFound);
  EXPECT_EQ(dictionary.mode, FileMode::kClosed);
  // Only the second candidate exists now; once the one in bin is written too, that one wins.
  put("pre\\fix/share/telvarn/TELVARN.LIS");
  EXPECT_EQ(program_dictionary_search(dictionary, buffer, bin), 0);
  EXPECT_EQ(opened(), "from pre\\fix/share/telvarn/TELVARN.LIS");
  close(dictionary);
  put("pre\\fix/bin/TELVARN.LIS");
  // A slash already ending the directory does no harm.
  EXPECT_EQ(program_dictionary_search(dictionary, buffer, bin + "/"), 0);
  EXPECT_EQ(opened(), "from pre\\fix/bin/TELVARN.LIS");
  close(dictionary);
  // A directory of that name is passed over.
  std::filesystem::remove(dir / "pre\\fix/bin/TELVARN.LIS");
  std::filesystem::create_directory(dir / "pre\\fix/bin/TELVARN.LIS");
  EXPECT_EQ(program_dictionary_search(dictionary, buffer, bin), 0);
  EXPECT_EQ(opened(), "from pre\\fix/share/telvarn/TELVARN.LIS");
}

}  // namespace
