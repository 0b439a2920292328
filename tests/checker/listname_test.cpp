// The misspelling list's name: everything from the first "." replaced.
#include "checker/listname.h"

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
                      NameCase{"..\\NOTE.TXT", ".MIS"}, NameCase{"D:\\DIR.X\\FILE", "D:\\DIR.MIS"},
                      NameCase{"a.tar.gz", "a.MIS"}, NameCase{"NOTE.MIS", "NOTE.MIS"},
                      NameCase{"letter.txt", "letter.MIS"}, NameCase{"", ".MIS"},
                      // A result past 255 characters keeps its first 255.
                      NameCase{std::string(253, 'x'), std::string(253, 'x') + ".M"},
                      NameCase{std::string(255, 'x'), std::string(255, 'x')}));

}  // namespace
