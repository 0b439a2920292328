/*
 * Compares argument 1 with two exact strings; the check after each line turns a failed write into
 * the fatal stop before halt is reached.
 */
#include "common/usage.h"

#include "common/textfile.h"

namespace telvarn {

void answer_help_or_version(std::string_view program, std::span<const std::string_view> help) {
  std::string_view request = arg(1);
  if (request == "--help") {
    for (std::string_view line : help) {
      write_line(std_out(), line);
      check();
    }
    halt();
  }
  if (request == "--version") {
    write_line(std_out(), program, " ", TELVARN_VERSION);
    check();
    halt();
  }
}

}  // namespace telvarn
