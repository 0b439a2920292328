#include "common/runtime.h"

#include <cstdint>
#include <cstring>
#include <new>

#include "common/textfile.h"

namespace telvarn {

namespace error_detail {
int pending = 0;
}  // namespace error_detail

namespace {

TextFile g_input;
TextFile g_output;
TextFile g_error;
std::vector<std::string> g_arguments;
std::vector<std::string> g_environment;

void attach_standard(TextFile& f, Handle h, FileMode mode) {
  f.mode = mode;
  f.handle = h;
  f.standard = true;
  f.buffer = f.own;
  f.size = kOwnBufferSize;
  f.pos = f.count = 0;
  f.physical_end = false;
  f.device = mode == FileMode::kWriting && plat_is_device(h);
}

// Writes out standard output on the way out of the program; a failure there
// can no longer be reported, so it is dropped.
void write_out_standard_output() {
  if (g_output.pos > 0) plat_write(g_output.handle, g_output.buffer, g_output.pos);
  g_output.pos = 0;
}

// A short 16-bit hash of the source file's base name, so that a location
// stays the same wherever the tree is built.
unsigned file_number(const char* path) {
  const char* base = path;
  for (const char* p = path; *p != '\0'; ++p)
    if (*p == '/' || *p == '\\') base = p + 1;
  std::uint32_t h = 2166136261u;
  for (const char* p = base; *p != '\0'; ++p) {
    h ^= static_cast<unsigned char>(*p);
    h *= 16777619u;
  }
  return (h ^ (h >> 16)) & 0xFFFFu;
}

}  // namespace

void set_error(int number) {
  if (error_detail::pending == 0) error_detail::pending = number;
}

int take_error() {
  int e = error_detail::pending;
  error_detail::pending = 0;
  return e;
}

void clear_error() { error_detail::pending = 0; }

int open_result() {
  int e = take_error();
  if (e == kErrInterrupted) fatal_stop(e);
  return e;
}

namespace {

// "SSSS:OOOO" into `text`, which has room for 10 bytes; nothing allocated,
// as the fatal stop may be on its way because memory ran out.
void format_location(Location where, char* text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  unsigned file = file_number(where.file_name());
  unsigned line = unsigned(where.line()) & 0xFFFFu;
  for (int i = 0; i < 4; ++i) {
    text[3 - i] = kHex[(file >> (4 * i)) & 0xFu];
    text[8 - i] = kHex[(line >> (4 * i)) & 0xFu];
  }
  text[4] = ':';
  text[9] = '\0';
}

// Memory ran out: the report 203.  A program whose run must undo something
// first installs a new-handler of its own.
[[noreturn]] void memory_ran_out() { fatal_stop(kErrNoMemory); }

}  // namespace

void library_memory_ran_out() {
  if (std::new_handler handler = std::get_new_handler()) handler();
  throw std::bad_alloc();
}

std::string error_location(Location where) {
  char text[10];
  format_location(where, text);
  return text;
}

void fatal_stop(int number, Location where) {
  plat_clear_interrupt();
  write_out_standard_output();
  if (number == kErrInterrupted) {
    // The terminal has echoed the Ctrl-C after whatever was typed: the shell
    // gets its prompt back at the start of a new line.
    if (plat_is_terminal(g_output.handle)) plat_write(g_output.handle, "\r\n", 2);
    plat_exit(kInterruptStatus);
  }
  // "Runtime error NNN at SSSS:OOOO." and CR LF, built in place.
  char report[40] = "Runtime error ";
  std::size_t n = std::strlen(report);
  unsigned value = unsigned(number) % 1000u;
  report[n++] = char('0' + value / 100);
  report[n++] = char('0' + value / 10 % 10);
  report[n++] = char('0' + value % 10);
  std::memcpy(report + n, " at ", 4);
  n += 4;
  format_location(where, report + n);
  n += 9;
  std::memcpy(report + n, ".\r\n", 3);
  n += 3;
  plat_write(g_output.handle, report, n);
  plat_exit(number);
}

void halt(Location where) {
  flush(g_output);
  check(where);
  plat_exit(0);
}

void start_program(int argc, char** argv, char** envp) {
  plat_start();
  // Every allocation that fails, from here on, is the report 203: the
  // handler stops the run before the allocation could throw.
  std::set_new_handler(memory_ran_out);
  attach_standard(g_input, kStdInHandle, FileMode::kReading);
  attach_standard(g_output, kStdOutHandle, FileMode::kWriting);
  // Standard error is written out at the end of every write, whatever it
  // is, without asking the host.
  g_error.mode = FileMode::kWriting;
  g_error.handle = kStdErrHandle;
  g_error.standard = true;
  g_error.device = true;
  g_error.buffer = g_error.own;
  g_error.size = kOwnBufferSize;
  g_arguments = plat_arguments(argc, argv);
  for (std::string& a : g_arguments)
    if (a.size() > kNameCapacity) a.resize(kNameCapacity);
  g_environment = plat_environment(envp);
}

const std::vector<std::string>& environment_strings() { return g_environment; }

TextFile& std_in() { return g_input; }
TextFile& std_out() { return g_output; }
TextFile& std_err() { return g_error; }

std::size_t arg_count() { return g_arguments.size(); }

std::string_view arg(std::size_t n) {
  if (n == 0 || n > g_arguments.size()) return {};
  return g_arguments[n - 1];
}

}  // namespace telvarn
