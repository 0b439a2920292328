// What the checker's end-to-end tests share: runs of telvarn in a fresh
// directory and the console output of a complete run.
#pragma once

#include <cstdint>
#include <cstdio>
#include <map>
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

// The run-time error report for `number`, at whatever location: "Runtime
// error NNN at " + 4 hex + ":" + 4 hex + "." + CR LF.
inline bool is_report(const std::string& line, int number) {
  char digits[8];
  std::snprintf(digits, sizeof digits, "%03d", number);
  const std::string head = std::string("Runtime error ") + digits + " at ";
  const std::string shape = head + "HHHH:HHHH.\r\n";
  if (line.size() != shape.size() || line.compare(0, head.size(), head) != 0) return false;
  for (std::size_t i = head.size(); i < shape.size(); ++i) {
    bool hex = (line[i] >= '0' && line[i] <= '9') || (line[i] >= 'A' && line[i] <= 'F');
    if (shape[i] == 'H' ? !hex : line[i] != shape[i]) return false;
  }
  return true;
}

}  // namespace checker_test
