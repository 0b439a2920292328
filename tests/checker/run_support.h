// What the checker's end-to-end tests share: runs of telvarn in a fresh
// directory and the console output of a complete run.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "tests/support/faults.h"
#include "tests/support/harness.h"
#include "tests/support/outputs.h"

namespace checker_test {

using Files = std::map<std::string, std::string>;

inline harness::Run telvarn(const harness::TempDir& dir, const std::vector<std::string>& args,
                            const harness::Options& options = {}) {
  return harness::run(TELVARN_EXE, args, dir.path, options);
}

inline void put(const harness::TempDir& dir, const std::string& name, const std::string& bytes) {
  harness::write_file(dir / name, bytes);
}

using harness::complete_output;
using harness::statistics;
using harness::with_faults;
inline bool is_report(const std::string& line, int number) {
  return harness::is_error_report(line, number);
}

}  // namespace checker_test
