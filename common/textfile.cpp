#include "common/textfile.h"

#include <bit>
#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

namespace telvarn {

int g_pending_error = 0;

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

// The first CR, LF or Ctrl-Z from `p` on, or `end`: eight bytes at a time
// where memory order allows, the rest one by one.
const unsigned char* find_line_stop(const unsigned char* p, const unsigned char* end) {
  if constexpr (std::endian::native == std::endian::little) {
    while (end - p >= 8) {
      std::uint64_t x;
      std::memcpy(&x, p, 8);
      std::uint64_t hit = line_detail::line_stop_mask(x);
      if (hit != 0) return p + std::countr_zero(hit) / 8;
      p += 8;
    }
  }
  while (p < end && *p != kCR && *p != kLF && *p != kCtrlZ) ++p;
  return p;
}

}  // namespace

void set_error(int number) {
  if (g_pending_error == 0) g_pending_error = number;
}

int open_result() {
  int e = g_pending_error;
  g_pending_error = 0;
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

namespace {

// A file about to be used through `buffer` (its own when empty), from the
// start.
void start_using(TextFile& f, std::string_view name, std::span<unsigned char> buffer) {
  f.name.assign(name);
  f.buffer = buffer.empty() ? f.own : buffer.data();
  f.size = buffer.empty() ? kOwnBufferSize : buffer.size();
  f.pos = f.count = 0;
  f.physical_end = false;
  f.device = false;
  f.standard = false;
}

// The end of an open for reading: the handle, or the open's error pending.
void finish_open_read(TextFile& f, int error, Handle h) {
  if (error != 0) {
    set_error(error);
    return;
  }
  f.handle = h;
  f.mode = FileMode::kReading;
}

}  // namespace

void open_read(TextFile& f, std::string_view name,
               std::span<unsigned char> buffer) {
  if (error_pending()) return;
  start_using(f, name, buffer);
  if (name.empty()) {
    // Standard input: what its own buffer already holds comes first, so that
    // a document typed or piped after the answers is not lost.
    f.handle = kStdInHandle;
    f.standard = true;
    TextFile& in = g_input;
    while (in.pos < in.count && f.count < f.size)
      f.buffer[f.count++] = in.buffer[in.pos++];
    f.physical_end = in.physical_end && in.pos == in.count;
    f.mode = FileMode::kReading;
    return;
  }
  Handle h = kNoHandle;
  int e = plat_open_read(name, &h);
  finish_open_read(f, e, h);
}

void open_read_host(TextFile& f, const std::string& host_path,
                    std::span<unsigned char> buffer) {
  if (error_pending()) return;
  start_using(f, host_path, buffer);
  Handle h = kNoHandle;
  int e = plat_open_read_host(host_path, &h);
  finish_open_read(f, e, h);
}

void attach_handle(TextFile& f, Handle h, FileMode mode, std::string_view name,
                   std::span<unsigned char> buffer) {
  start_using(f, name, buffer);
  f.handle = h;
  f.mode = mode;
}

void open_write(TextFile& f, std::string_view name,
                std::span<const TextFile* const> keep,
                std::span<unsigned char> buffer) {
  if (error_pending()) return;
  f.name.assign(name);
  f.buffer = buffer.empty() ? f.own : buffer.data();
  f.size = buffer.empty() ? kOwnBufferSize : buffer.size();
  f.pos = f.count = 0;
  f.physical_end = false;
  if (name.empty()) {
    f.handle = kStdOutHandle;
    f.standard = true;
    f.device = g_output.device;
    f.mode = FileMode::kWriting;
    return;
  }
  f.standard = false;
  // Every file being read is known by its identity, or the create does not
  // happen: a file left out could be emptied while it is read.
  std::vector<FileId> ids(keep.size());
  std::size_t nids = 0;
  for (const TextFile* k : keep) {
    if (k == nullptr || k->mode == FileMode::kClosed) continue;
    if (int e = plat_file_id(k->handle, &ids[nids])) {
      set_error(e);
      return;
    }
    ++nids;
  }
  Handle h;
  if (int e = plat_create(name, ids.data(), nids, &h)) {
    set_error(e);
    return;
  }
  f.handle = h;
  f.device = plat_is_device(h);
  f.mode = FileMode::kWriting;
}

void close(TextFile& f) {
  if (f.mode == FileMode::kWriting) flush(f);
  if (!f.standard && f.handle != kNoHandle) {
    int e = plat_close(f.handle);
    if (e != 0) set_error(e);
  }
  f.handle = kNoHandle;
  f.mode = FileMode::kClosed;
}

bool refill(TextFile& f) {
  f.pos = f.count = 0;
  if (f.physical_end) return false;
  std::size_t got = 0;
  int e = plat_read(f.handle, f.buffer, f.size, &got);
  if (e != 0) {
    set_error(e);
    return false;
  }
  if (got == 0) {
    f.physical_end = true;
    return false;
  }
  f.count = got;
  return true;
}

bool read_more(TextFile& f) {
  if (error_pending() || f.physical_end) return false;
  if (f.pos > 0) {
    std::size_t n = f.count - f.pos;
    for (std::size_t i = 0; i < n; ++i) f.buffer[i] = f.buffer[f.pos + i];
    f.pos = 0;
    f.count = n;
  }
  if (f.count == f.size) return false;
  std::size_t got = 0;
  int e = plat_read(f.handle, f.buffer + f.count, f.size - f.count, &got);
  if (e != 0) {
    set_error(e);
    return false;
  }
  if (got == 0) {
    f.physical_end = true;
    return false;
  }
  f.count += got;
  return true;
}

std::size_t fill_buffer(TextFile& f) {
  while (read_more(f)) {
  }
  return f.count - f.pos;
}

std::size_t read_line(TextFile& f, char* out, std::size_t capacity) {
  std::size_t n = 0;
  // Text: up to a CR, an LF, a Ctrl-Z or the physical end, a buffer at a time;
  // bytes past the capacity are consumed and dropped.
  for (;;) {
    if (f.pos >= f.count && (error_pending() || !refill(f))) return n;
    const unsigned char* start = f.buffer + f.pos;
    const unsigned char* end = f.buffer + f.count;
    const unsigned char* stop = find_line_stop(start, end);
    std::size_t take = std::size_t(stop - start);
    if (take > capacity - n) take = capacity - n;
    // Short lines are the rule: a fixed copy of 16 bytes, where both sides
    // have room for it, instead of a copy of variable length.
    if (take <= 16 && n + 16 <= capacity && start + 16 <= f.buffer + f.size)
      std::memcpy(out + n, start, 16);
    else
      std::memcpy(out + n, start, take);
    n += take;
    f.pos = std::size_t(stop - f.buffer);
    if (stop == end) continue;
    if (*stop == kCtrlZ) return n;
    ++f.pos;
    if (*stop == kLF) return n;
    break;
  }
  // Line end: a lone LF is all of it; after a CR, one LF right after it.
  if (f.pos >= f.count && (error_pending() || !refill(f))) return n;
  if (f.buffer[f.pos] == kLF) ++f.pos;
  return n;
}

void flush(TextFile& f) {
  if (f.pos == 0) return;
  std::size_t n = f.pos;
  f.pos = 0;
  if (error_pending()) return;
  if (int e = plat_write(f.handle, f.buffer, n)) set_error(e);
}

void put_bytes(TextFile& f, const char* p, std::size_t n) {
  while (n > 0 && !error_pending()) {
    std::size_t room = f.size - f.pos;
    std::size_t k = n < room ? n : room;
    for (std::size_t i = 0; i < k; ++i) f.buffer[f.pos + i] = (unsigned char)p[i];
    f.pos += k;
    p += k;
    n -= k;
    if (f.pos == f.size) flush(f);
  }
}

void put_number(TextFile& f, std::int64_t value) {
  char digits[24];
  int n = std::snprintf(digits, sizeof digits, "%lld", (long long)value);
  put_bytes(f, digits, std::size_t(n));
}

void end_write(TextFile& f) {
  if (f.device) flush(f);
}

// ---- the console conversation ---------------------------------------------

void say(std::string_view line, Location where) {
  write_line(g_output, line);
  check(where);
}

void ask(Name& answer, std::string_view prompt, Location where) {
  if (!prompt.empty()) {
    write(g_output, prompt);
    check(where);
  }
  read_line(g_input, answer);
  check(where);
}

}  // namespace telvarn
