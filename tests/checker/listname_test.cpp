// The misspelling list's name: everything from the first "." of the file
// name replaced.
#include "spelling/listname.h"

#include <gtest/gtest.h>

#include <string>

using namespace telvarn;

namespace {

struct NameCase {
  std::string source;
  std::string list;
};

// Names the case in test listings: slashes for backslashes, long names by
// their length.
void PrintTo(const NameCase& c, std::ostream* os) {
  auto shown = [](std::string s) {
    if (s.size() > 24) return std::to_string(s.size()) + " characters";
    for (char& ch : s)
      if (ch == '\\') ch = '/';
    return s.empty() ? std::string("empty") : s;
  };
  *os << shown(c.source) << " gives " << shown(c.list);
}

class ListName : public ::testing::TestWithParam<NameCase> {};

TEST_P(ListName, IsMadeFromTheSourceName) {
  EXPECT_EQ(misspelling_list_name(GetParam().source).view(), GetParam().list);
}

INSTANTIATE_TEST_SUITE_P(
    Table, ListName,
    ::testing::Values(NameCase{"LETTER.TXT", "LETTER.MIS"}, NameCase{"LETTER", "LETTER.MIS"},
                      NameCase{"LETTER.", "LETTER.MIS"},
                      NameCase{"D:\\DOCS\\NOTE.TXT", "D:\\DOCS\\NOTE.MIS"},
                      // A "." in a directory part never counts.
                      NameCase{"..\\NOTE.TXT", "..\\NOTE.MIS"},
                      NameCase{"D:\\DIR.X\\FILE", "D:\\DIR.X\\FILE.MIS"},
                      NameCase{"./LETTER.TXT", "./LETTER.MIS"},
                      NameCase{"sub.d/NOTES", "sub.d/NOTES.MIS"},
                      NameCase{"../a.b/c.d\\e.f.g", "../a.b/c.d\\e.MIS"},
                      NameCase{"D:NOTE.TXT", "D:NOTE.MIS"}, NameCase{"D:.X", "D:.MIS"},
                      NameCase{"dir/.hidden", "dir/.MIS"}, NameCase{"dir.x/", "dir.x/.MIS"},
                      NameCase{"1:A.B", "1:A.MIS"},
                      NameCase{"a.tar.gz", "a.MIS"}, NameCase{"NOTE.MIS", "NOTE.MIS"},
                      NameCase{"letter.txt", "letter.MIS"}, NameCase{"", ".MIS"},
                      // A result past 255 characters keeps its first 255.
                      NameCase{std::string(253, 'x'), std::string(253, 'x') + ".M"},
                      NameCase{std::string(255, 'x'), std::string(255, 'x')}));

}  // namespace
