// The misspelling merge, through whole runs: which words reach the list for
// a given dictionary and alternate dictionary.
#include <gtest/gtest.h>

#include "tests/checker/run_support.h"

using namespace checker_test;

namespace {

struct MergeCase {
  const char* what;
  std::string source;
  // Raw bytes, so each case picks its own line ends and decides whether and where a Ctrl-Z stands.
  std::string dictionary;
  std::string alternate;  // empty: no alternate dictionary named
  // In byte order and without repeats, since the list is compared byte for byte: "dog cat cat"
  // with an empty dictionary gives cat, dog.
  std::vector<std::string> misspelled;
};

void PrintTo(const MergeCase& c, std::ostream* os) { *os << c.what; }

class Merge : public ::testing::TestWithParam<MergeCase> {};

TEST_P(Merge, WritesTheWordsInNeitherList) {
  const MergeCase& c = GetParam();
  harness::TempDir dir;
  put(dir, "DOC.TXT", c.source);
  put(dir, "TELVARN.LIS", c.dictionary);
  std::vector<std::string> args{"DOC.TXT"};
  // An empty alternate is not written or passed at all, so these cases cannot express an alternate
  // dictionary that exists but is empty.
  if (!c.alternate.empty()) {
    put(dir, "ALT.LIS", c.alternate);
    args.push_back("ALT.LIS");
  }
  auto r = telvarn(dir, args);
  // Fatal, because the list and the closing line mean nothing after a failed run. Misspelled words
  // alone still leave the status at 0.
  ASSERT_EQ(r.status, 0) << r.out;
  std::string list = harness::read_file(dir / "DOC.MIS");
  EXPECT_EQ(list, harness::word_list(c.misspelled)) << c.what << "\n" << harness::visible(list);
  // The count is of distinct words, not occurrences, and has to be the last line printed.
  std::string errors = "    Spelling errors: " + std::to_string(c.misspelled.size()) + "\r\n";
  EXPECT_EQ(r.out.substr(r.out.size() - errors.size()), errors) << c.what;
}

using harness::word_list;

// Both lists are walked forward only, in step with the sorted words. With cat, apple, dog as the
// dictionary, looking for apple stops at the greater cat, so apple is reported; cat then matches,
// and dog is reached by reading past apple. At the end of a list its last line stays current: with
// only dog there, eel finds nothing more to read and is looked up in the alternate.
INSTANTIATE_TEST_SUITE_P(
    Cases, Merge,
    ::testing::Values(
        MergeCase{"every word found", "the cat sat", word_list({"cat", "sat", "the"}), "", {}},
        MergeCase{"no word at all", "a 1 ! I", word_list({"cat"}), "", {}},
        MergeCase{"alternate fills the gaps", "apple cat dog eel", word_list({"cat"}),
                  word_list({"apple", "dog", "zebra"}), {"eel"}},
        MergeCase{"found in the dictionary first", "cat dog", word_list({"cat", "dog"}),
                  word_list({"cat"}), {}},
        MergeCase{"unsorted dictionary hides a word", "apple cat dog",
                  word_list({"cat", "apple", "dog"}), "", {"apple"}},
        MergeCase{"empty dictionary", "dog cat cat", "", "", {"cat", "dog"}},
        MergeCase{"dictionary starting with Ctrl-Z", "dog cat", "\x1a" "cat\r\ndog\r\n", "",
                  {"cat", "dog"}},
        MergeCase{"empty dictionary, alternate used", "dog cat", "\x1a", word_list({"dog"}),
                  {"cat"}},
        MergeCase{"long line compared on 16 bytes", "abcdefghijklmnop abcdefghijklmnoz",
                  word_list({"abcdefghijklmnopqrstu"}), "", {"abcdefghijklmnoz"}},
        MergeCase{"upper case and blanks never match", "dog cat bee",
                  word_list({"Bee", "cat ", "dog"}), "", {"bee", "cat"}},
        MergeCase{"repeated and empty lines do no harm", "bee cat dog",
                  word_list({"", "bee", "bee", "", "cat", "dog"}), "", {}},
        MergeCase{"exhausted dictionary keeps its last line", "cat dog eel",
                  word_list({"dog"}), word_list({"eel"}), {"cat"}},
        MergeCase{"no Ctrl-Z: read to the physical end", "cat dog",
                  harness::crlf_lines({"cat", "dog"}), "", {}},
        MergeCase{"Ctrl-Z hides the rest", "cat dog", "cat\r\n\x1a" "dog\r\n", "", {"dog"}},
        MergeCase{"LF-only dictionary reads line by line", "cat dog eel", "cat\ndog\n\x1a", "",
                  {"eel"}},
        MergeCase{"LF-only alternate dictionary", "cat dog eel", "cat\n", "dog\neel\n", {}},
        MergeCase{"apostrophes in byte order", "dogs dog's dog",
                  word_list({"dog", "dog's", "dogs"}), "", {}}));

}  // namespace
