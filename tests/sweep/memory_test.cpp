// Memory running out: under a low limit on its address space, a document of
// many distinct words ends the checker with error 203 during the scan (the
// misspelling list, created before the scan, stays empty, and no statistics
// are printed); the updater's growth guard ends with 203 and the old bytes;
// and start-up with a large environment ends every program with 203 or runs
// it through, never an abort.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/faults.h"
#include "tests/support/harness.h"
#include "tests/support/outputs.h"
#include "tests/support/updater.h"

namespace {

// Well above what a small run needs (some 6 MB), well below what the table
// of the document below needs (some 30 MB).
constexpr int kAddressSpaceKiB = 16000;

// Every four-letter word once: 456976 distinct words.
std::string every_four_letter_word() {
  std::string text;
  char w[5] = {'a', 'a', 'a', 'a', ' '};
  for (int i = 0; i < 26 * 26 * 26 * 26; ++i) {
    for (int k = 3, v = i; k >= 0; --k, v /= 26) w[k] = char('a' + v % 26);
    text.append(w, 5);
  }
  return text;
}

TEST(MemoryExhaustion, ManyDistinctWordsEndTheRunWithError203) {
  if (harness::kAddressSanitizer) GTEST_SKIP() << "the sanitizer needs a huge address space";
  harness::TempDir dir;
  const std::string document = every_four_letter_word();
  const std::string dictionary = harness::word_list({"aaaa", "zzzz"});
  harness::write_file(dir / "DOC.TXT", document);
  harness::write_file(dir / "TELVARN.LIS", dictionary);
  const std::string script =
      "ulimit -v " + std::to_string(kAddressSpaceKiB) + " && exec " + TELVARN_EXE + " \"$@\"";

  // The same limit leaves a small document alone.
  harness::write_file(dir / "SMALL.TXT", "aaaa bbbb\r\n");
  harness::Run small = harness::run("/bin/sh", {"-c", script, "sh", "SMALL.TXT"}, dir.path);
  ASSERT_EQ(small.status, 0) << harness::visible(small.out) << small.err;
  ASSERT_EQ(harness::read_file(dir / "SMALL.MIS"), harness::word_list({"bbbb"}));

  harness::Run r = harness::run("/bin/sh", {"-c", script, "sh", "DOC.TXT"}, dir.path);
  EXPECT_EQ(harness::before_error_report(r.out, 203), "READING  DOC.TXT\r\n")
      << harness::visible(r.out);
  EXPECT_EQ(r.status, 203);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(harness::files_in(dir.path),
            (std::map<std::string, std::string>{{"DOC.TXT", document},
                                                {"TELVARN.LIS", dictionary},
                                                {"SMALL.TXT", "aaaa bbbb\r\n"},
                                                {"SMALL.MIS", harness::word_list({"bbbb"})},
                                                {"DOC.MIS", ""}}));
}

// The run under `ulimit -v kib`, with `env` as its environment.
harness::Run limited(const std::string& exe, const std::vector<std::string>& args, int kib,
                     const std::string& dir, const std::vector<std::string>& env = {}) {
  std::string script = "ulimit -v " + std::to_string(kib) + " && exec " + exe + " \"$@\"";
  std::vector<std::string> all = {"-c", script, "sh"};
  all.insert(all.end(), args.begin(), args.end());
  harness::Options o;
  o.env = env;
  o.env.push_back("TELVARN_TEST=1");
  return harness::run("/bin/sh", all, dir, o);
}

// A bare-LF dictionary gains a byte a line, and the growth guard keeps the
// bytes it would overwrite in memory: when that memory is not there, the old
// bytes go back and the run ends with 203.
TEST(MemoryExhaustion, GrowthGuardEndsTheUpdateWith203AndTheOldBytes) {
  if (harness::kAddressSanitizer) GTEST_SKIP() << "the sanitizer needs a huge address space";
  harness::TempDir dir;
  const std::string dictionary = updater_test::numbered_words(2000000, "\n") + "\x1a";
  const std::string list = harness::word_list({"aaa", "zzz"});
  harness::write_file(dir / "T.LIS", dictionary);
  harness::write_file(dir / "Z.MIS", list);

  // The least limit, in steps of 250 KiB, under which an update of a short
  // dictionary runs through: how the program is linked and loaded decides it.
  int enough_kib = 0;
  for (int kib = 4000; kib <= 64000 && enough_kib == 0; kib += 250) {
    harness::write_file(dir / "S.LIS", harness::word_list({"bbb"}));
    if (limited(DICTUPDATE_EXE, {"Z.MIS", "S.LIS"}, kib, dir.path).status == 0) enough_kib = kib;
  }
  ASSERT_GT(enough_kib, 0);
  ::unlink((dir / "S.LIS").c_str());

  // A megabyte more is far from the 2 MB that the guard keeps for two
  // million bare line feeds.
  harness::Run r = limited(DICTUPDATE_EXE, {"Z.MIS", "T.LIS"}, enough_kib + 1024, dir.path);
  EXPECT_EQ(r.status, 203) << harness::visible(r.out) << r.err;
  EXPECT_TRUE(harness::ends_with_error_report(r.out, 203)) << harness::visible(r.out);
  EXPECT_EQ(r.err, "");
  EXPECT_TRUE(harness::files_in(dir.path) ==
              (std::map<std::string, std::string>{{"T.LIS", dictionary}, {"Z.MIS", list}}));
}

// Start-up under limits from too little to enough, with some 2 MB of
// environment strings: every run either ends with 203 and nothing else, or
// runs through; the dictionary is old or new.  A limit so low that the host
// cannot even load the program's libraries ends before the program starts
// (status 127, the loader's message): those runs are passed over.
TEST(MemoryExhaustion, StartUpUnderEveryLimitIs203OrARunThrough) {
  if (harness::kAddressSanitizer) GTEST_SKIP() << "the sanitizer needs a huge address space";
  std::vector<std::string> env;
  for (int i = 0; i < 20; ++i) env.push_back("V" + std::to_string(i) + "=" + std::string(100000, 'x'));
  const std::string dictionary = updater_test::numbered_words(3000) + "\x1a";
  const std::string list = harness::word_list({"aaa", "w01000", "zzz"});
  const updater_test::Expected result = updater_test::model_update(dictionary, list);
  int reports = 0, through = 0;
  for (const char* exe : {TELVARN_EXE, DICTUPDATE_EXE, DICTCHECK_EXE}) {
    for (int kib = 6000; kib <= 12000; kib += 150) {
      harness::TempDir dir;
      harness::write_file(dir / "TELVARN.LIS", dictionary);
      harness::write_file(dir / "L.MIS", list);
      harness::Run r = limited(exe, {"L.MIS"}, kib, dir.path, env);
      if (r.status == 127 && r.err.find("error while loading shared libraries") != std::string::npos)
        continue;
      std::string dict = harness::read_file(dir / "TELVARN.LIS");
      EXPECT_TRUE(dict == dictionary || dict == result.dictionary) << exe << " " << kib;
      EXPECT_EQ(r.err, "") << exe << " " << kib;
      if (r.status == 203) {
        EXPECT_TRUE(harness::ends_with_error_report(r.out, 203)) << exe << " " << kib << ": " << harness::visible(r.out);
        ++reports;
      } else {
        EXPECT_EQ(r.status, 0) << exe << " " << kib << ": " << harness::visible(r.out);
        ++through;
      }
    }
  }
  EXPECT_GT(reports, 0);
  EXPECT_GT(through, 0);
}

}  // namespace
