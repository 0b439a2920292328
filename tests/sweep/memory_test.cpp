// Memory running out in the checker: under a low limit on its address space,
// a document of many distinct words ends the run with error 203 during the
// scan.  The misspelling list, created before the scan, stays empty, and no
// statistics are printed.
#include <gtest/gtest.h>

#include <string>

#include "tests/support/harness.h"

namespace {

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kAddressSanitizer = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kAddressSanitizer = true;
#else
constexpr bool kAddressSanitizer = false;
#endif
#else
constexpr bool kAddressSanitizer = false;
#endif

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
  if (kAddressSanitizer) GTEST_SKIP() << "the sanitizer needs a huge address space";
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
  const std::string head = "READING  DOC.TXT\r\nRuntime error 203 at ";
  EXPECT_EQ(r.out.substr(0, head.size()), head) << harness::visible(r.out);
  EXPECT_EQ(r.out.size(), head.size() + 12) << harness::visible(r.out);
  EXPECT_EQ(r.out.substr(r.out.size() - 3), ".\r\n");
  EXPECT_EQ(r.status, 203);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(harness::files_in(dir.path),
            (std::map<std::string, std::string>{{"DOC.TXT", document},
                                                {"TELVARN.LIS", dictionary},
                                                {"SMALL.TXT", "aaaa bbbb\r\n"},
                                                {"SMALL.MIS", harness::word_list({"bbbb"})},
                                                {"DOC.MIS", ""}}));
}

}  // namespace
