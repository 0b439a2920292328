// What the suite's programs print that many tests expect: the run-time error
// report and the checker's statistics.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace harness {

// Splits off the run-time error report that ends `out`, "Runtime error NNN
// at HHHH:HHHH." and CR LF, at whatever location: the bytes in front of it
// in *before, its number in *number.  False when `out` does not end with one.
inline bool take_error_report(const std::string& out, std::string* before, int* number) {
  const std::string shape = "Runtime error NNN at HHHH:HHHH.\r\n";
  if (out.size() < shape.size()) return false;
  const std::size_t at = out.size() - shape.size();
  for (std::size_t i = 0; i < shape.size(); ++i) {
    char c = out[at + i];
    bool ok = shape[i] == 'N'   ? c >= '0' && c <= '9'
              : shape[i] == 'H' ? (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F')
                                : c == shape[i];
    if (!ok) return false;
  }
  *number = std::stoi(out.substr(at + 14, 3));
  *before = out.substr(0, at);
  return true;
}

// `out` ends with the report for `number`.
inline bool ends_with_error_report(const std::string& out, int number) {
  std::string before;
  int found = 0;
  return take_error_report(out, &before, &found) && found == number;
}

// `line` is the report for `number` and nothing else.
inline bool is_error_report(const std::string& line, int number) {
  std::string before;
  int found = 0;
  return take_error_report(line, &before, &found) && found == number && before.empty();
}

// The bytes in front of the report for `number` that ends `out`, or
// "<no report>".
inline std::string before_error_report(const std::string& out, int number) {
  std::string before;
  int found = 0;
  if (!take_error_report(out, &before, &found) || found != number) return "<no report>";
  return before;
}

// The checker's four statistics, after their empty line and heading.
inline std::string statistics(const std::string& source, std::int64_t total,
                              std::int64_t unique, std::int64_t errors) {
  return "\r\nTelvarn done.  Statistics:\r\n"
         "    Source file:     " + source + "\r\n"
         "    Total words:     " + std::to_string(total) + "\r\n"
         "    Unique words:    " + std::to_string(unique) + "\r\n"
         "    Spelling errors: " + std::to_string(errors) + "\r\n";
}

// Everything a checker run with arguments prints when it reaches its end.
inline std::string complete_output(const std::string& source, std::int64_t total,
                                   std::int64_t unique, std::int64_t errors) {
  return "READING  " + source + "\r\nCHECKING SPELLING\r\n" +
         statistics(source, total, unique, errors);
}

}  // namespace harness
