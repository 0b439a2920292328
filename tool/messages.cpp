#include "tool/messages.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "common/runtime.h"
#include "common/textfile.h"

namespace telvarn {

namespace {

std::string_view g_tool_name;

// The text of error 203, written when nothing more may be allocated.
constexpr std::string_view kOutOfMemory = "Out of memory";

// Memory ran out: "NAME: Out of memory" built in place, since nothing can
// be allocated any more, then status 203.  The console programs' report
// would go to standard output, into the tool's own output.
[[noreturn]] void memory_ran_out() {
  char line[128];
  std::size_t n = std::min(g_tool_name.size(), sizeof line - kOutOfMemory.size() - 3);
  std::memcpy(line, g_tool_name.data(), n);
  std::memcpy(line + n, ": ", 2);
  n += 2;
  std::memcpy(line + n, kOutOfMemory.data(), kOutOfMemory.size());
  n += kOutOfMemory.size();
  line[n++] = '\n';
  plat_write(kStdErrHandle, line, n);
  plat_exit(kExitNoMemory);
}

}  // namespace

void start_tool(std::string_view name, int argc, char** argv, char** envp) {
  start_program(argc, argv, envp);
  g_tool_name = name;
  std::set_new_handler(memory_ran_out);
}

std::string_view tool_name() { return g_tool_name; }

void write_message(std::string_view text) {
  std::string line(g_tool_name);
  line += ": ";
  line += text;
  line += '\n';
  plat_write(kStdErrHandle, line.data(), line.size());
}

std::string failure_text(std::string_view subject, int error) {
  return std::string(subject) + ": " + plat_failure_text(error);
}

void exit_in_trouble() { plat_exit(kExitTrouble); }

void print(std::string_view text) { put_bytes(std_out(), text.data(), text.size()); }

void flush_standard_output() {
  flush(std_out());
  if (int e = open_result()) standard_output_failed(e);
}

void exit_after_output(int status) {
  flush_standard_output();
  plat_exit(status);
}

void print_and_exit(std::string_view text) {
  print(text);
  exit_after_output(kExitClean);
}

void standard_output_failed(int error) {
  if (error != kErrBrokenPipe) write_message(failure_text("standard output", error));
  exit_in_trouble();
}

}  // namespace telvarn
