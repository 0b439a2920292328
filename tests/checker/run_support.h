// What the checker's end-to-end tests share: runs of telvarn in a fresh
// directory and the console output of a complete run.
#pragma once

#include <cstdint>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include "tests/support/harness.h"

namespace checker_test {

using Files = std::map<std::string, std::string>;

inline harness::Run telvarn(const harness::TempDir& dir, const std::vector<std::string>& args,
                            const harness::Options& options = {}) {
  return harness::run(TELVARN_EXE, args, dir.path, options);
}

inline void put(const harness::TempDir& dir, const std::string& name, const std::string& bytes) {
  harness::write_file(dir / name, bytes);
}

// The four statistics, after their empty line and heading.
inline std::string statistics(const std::string& source, std::int64_t total,
                              std::int64_t unique, std::int64_t errors) {
  return "\r\nTelvarn done.  Statistics:\r\n"
         "    Source file:     " + source + "\r\n"
         "    Total words:     " + std::to_string(total) + "\r\n"
         "    Unique words:    " + std::to_string(unique) + "\r\n"
         "    Spelling errors: " + std::to_string(errors) + "\r\n";
}

// Everything a run with arguments prints when it reaches its end.
inline std::string complete_output(const std::string& source, std::int64_t total,
                                   std::int64_t unique, std::int64_t errors) {
  return "READING  " + source + "\r\nCHECKING SPELLING\r\n" +
         statistics(source, total, unique, errors);
}

// The run-time error report for `number`, at whatever location.
inline bool is_report(const std::string& line, int number) {
  char digits[8];
  std::snprintf(digits, sizeof digits, "%03d", number);
  return std::regex_match(line, std::regex(std::string("Runtime error ") + digits +
                                           " at [0-9A-F]{4}:[0-9A-F]{4}\\.\r\n"));
}

}  // namespace checker_test
