// Where the release tests find the repository's files and the host's tools.
#pragma once

#include <cstdlib>
#include <string>
#include <unistd.h>

#include "tests/support/harness.h"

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

}  // namespace release
