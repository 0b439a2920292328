// The checker on documents large enough to be scanned by several threads:
// the same list, statistics and failures as the one-by-one scan, which the
// same document read from standard input always gets.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "tests/checker/run_support.h"

using namespace checker_test;
using harness::TempDir;
using harness::word_list;

namespace {

const std::string kDictionary =
    word_list({"and", "can't", "cat", "dog", "dog's", "known", "the", "well", "word"});

// Some 5.5 MB: known words and misspelled ones in mixed case, apostrophes,
// runs of more than 16 letters, digits and high bytes between words, and a
// one-letter word with a Ctrl-Z after it, which the text goes on past.
// `text_end` comes after some 2.8 MB, followed by some 2.7 MB of words, so
// that with a Ctrl-Z there whole chunks lie after the end of the text.
std::string large_document(const std::string& text_end) {
  std::mt19937 random(12);
  const std::vector<std::string> pieces = {
      "the",  "Cat",  "DOG'S", "can't", "well-known", "wordd", "Thhe", "abcdefghijklmnopqrstu",
      "o'brien", "dogs'", "''tis", "x", "caf\x82", "1995", "I", "and"};
  const std::vector<std::string> between = {" ", ", ", "\r\n", ". ", " -- ", "\t"};
  std::string text;
  for (int i = 0; i < 600000; ++i) {
    text += pieces[random() % pieces.size()];
    if (random() % 50 == 0) text += std::to_string(random() % 100000);  // distinct words
    text += between[random() % between.size()];
    if (i == 200000) text += "y\x1a";
    if (i == 300000) {
      text += text_end;
      for (int k = 0; k < 1000; ++k) text += "later" + std::to_string(k % 97) + "words ";
    }
  }
  return text;
}

struct Outcome {
  std::string statistics;  // from "Total words" on
  std::string list;
};

std::string tail_from(const std::string& out, const std::string& from) {
  std::size_t at = out.find(from);
  return at == std::string::npos ? "(none in: " + harness::visible(out) + ")" : out.substr(at);
}

// By name: scanned in chunks when the machine has more than one processor.
Outcome by_name(const TempDir& dir) {
  auto r = telvarn(dir, {"BIG.TXT"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.out.substr(0, 37), "READING  BIG.TXT\r\nCHECKING SPELLING\r\n");
  return {tail_from(r.out, "    Total words:"), harness::read_file(dir / "BIG.MIS")};
}

// From standard input: always one by one.
Outcome from_standard_input(const TempDir& dir) {
  harness::Options o;
  o.input = "\r\n\r\n" + harness::read_file(dir / "BIG.TXT");
  auto r = telvarn(dir, {}, o);
  EXPECT_EQ(r.status, 0);
  return {tail_from(r.out, "    Total words:"), harness::read_file(dir / ".MIS")};
}

TEST(ParallelRun, LargeDocumentGivesTheListAndCountsOfTheOneByOneScan) {
  for (const std::string& text_end : {std::string("\r\n"), std::string("\r\n\x1a")}) {
    TempDir dir;
    put(dir, "BIG.TXT", large_document(text_end));
    put(dir, "TELVARN.LIS", kDictionary);
    Outcome parallel = by_name(dir);
    Outcome sequential = from_standard_input(dir);
    EXPECT_EQ(parallel.statistics, sequential.statistics);
    EXPECT_EQ(parallel.list, sequential.list);
    // The words after the Ctrl-Z count only when it is not there.
    bool counted_later = parallel.list.find("later") != std::string::npos;
    EXPECT_EQ(counted_later, text_end.find('\x1a') == std::string::npos);
    EXPECT_NE(parallel.list.find("abcdefghijklmnop\r\n"), std::string::npos);
  }
}

// A read that fails ends the run with the run-time error report, the list
// empty and no statistics, as in the one-by-one scan, which takes over the
// file after a failure of the parallel one.  Every read fails from the
// second one on, whichever thread makes it; a single failing read leaves
// the one-by-one scan to read the whole file and end normally.
TEST(ParallelRun, FailingReadEndsTheRunWithTheReport) {
  TempDir dir;
  const std::string document = large_document("\r\n");
  put(dir, "BIG.TXT", document);
  put(dir, "TELVARN.LIS", kDictionary);
  harness::Options o = with_faults({"FAULT_CALL=read", "FAULT_NTH=2"});
  o.extra_env.push_back("FAULT_PERSIST=1");  // taken off again below
  auto r = telvarn(dir, {"BIG.TXT"}, o);
  const std::string head = "READING  BIG.TXT\r\n";
  ASSERT_EQ(r.out.substr(0, head.size()), head)
      << harness::visible(r.out) << " status " << r.status << ": " << r.err;
  EXPECT_TRUE(is_report(r.out.substr(head.size()), 5)) << harness::visible(r.out);
  EXPECT_EQ(r.status, 5);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(harness::files_in(dir.path),
            (Files{{"BIG.TXT", document}, {"TELVARN.LIS", kDictionary}, {"BIG.MIS", ""}}));

  o.extra_env.pop_back();
  auto once = telvarn(dir, {"BIG.TXT"}, o);
  EXPECT_EQ(once.status, 0);
  EXPECT_EQ(once.out.substr(0, 37), "READING  BIG.TXT\r\nCHECKING SPELLING\r\n");
  EXPECT_EQ(tail_from(once.out, "    Total words:"), from_standard_input(dir).statistics);
}

}  // namespace
