// Where the release tests find the repository's files and the host's tools.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "tests/support/harness.h"
#include "tests/support/outputs.h"

namespace release {

inline std::string source_path(const std::string& relative) {
  return std::string(SOURCE_DIR) + "/" + relative;
}

// The full path of a program on the test's own PATH, or "" when there is
// none.
inline std::string find_tool(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::string list = path != nullptr ? path : "/usr/bin:/bin";
  std::size_t start = 0;
  while (start <= list.size()) {
    std::size_t end = list.find(':', start);
    if (end == std::string::npos) end = list.size();
    std::string dir = list.substr(start, end - start);
    if (!dir.empty()) {
      std::string candidate = dir + "/" + name;
      if (access(candidate.c_str(), X_OK) == 0) return candidate;
    }
    start = end + 1;
  }
  return "";
}

// Host tools run with the test's own environment.
inline harness::Options tool_options() {
  harness::Options o;
  o.inherit_env = true;
  return o;
}

// The words of the sample letter that the default dictionary lacks.
inline const std::vector<std::string> kLetterMisspellings = {
    "accomodate", "definately", "quennell", "recieved", "seperate", "untill"};

// A checker run `r` on the sample letter, copied as `letter` into `home`,
// against the default dictionary: its statistics, and the list beside it.
inline void expect_sample_checked(const harness::Run& r, const std::string& home,
                                  const std::string& letter) {
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(harness::visible(r.out),
            harness::visible(harness::complete_output("LETTER.TXT", 224, 152, 6)));
  EXPECT_EQ(harness::files_in(home),
            (std::map<std::string, std::string>{
                {"LETTER.TXT", letter}, {"LETTER.MIS", harness::word_list(kLetterMisspellings)}}));
}

}  // namespace release
