// Buffered text files and the console: the layer all three programs read and
// write through.
//
// Bytes pass unchanged.  When reading, a CR ends a line and one LF right
// after it belongs to the same line end; a lone LF ends a line too, so that
// files made the Unix way read line by line.  A Ctrl-Z (0x1A)
// ends the text for the end-of-file test and the line read; the physical end
// reads as Ctrl-Z too.  Lines are written with CR LF.
//
// Errors are numbers.  A failing operation leaves its number pending; while
// one is pending every read, test and write does nothing.  The program makes
// the error check after each operation (`check`), which turns a pending
// number into the fatal stop; a checked open instead asks for the number with
// `open_result` and reports the failure itself.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/platform.h"

namespace telvarn {

inline constexpr unsigned char kCR = 0x0D;
inline constexpr unsigned char kLF = 0x0A;
inline constexpr unsigned char kCtrlZ = 0x1A;

inline constexpr std::size_t kOwnBufferSize = 128;
inline constexpr std::size_t kNameCapacity = 255;

// A length-counted string with a fixed capacity; a longer value keeps its
// first N bytes.
template <std::size_t N>
struct FixedString {
  static_assert(N >= 1 && N <= 255);
  static constexpr std::size_t kCapacity = N;
  unsigned char length = 0;
  char text[N];

  std::string_view view() const { return {text, length}; }
  bool empty() const { return length == 0; }
  void assign(std::string_view s) {
    length = static_cast<unsigned char>(s.size() < N ? s.size() : N);
    for (std::size_t i = 0; i < length; ++i) text[i] = s[i];
  }
};

using Name = FixedString<kNameCapacity>;

enum class FileMode : unsigned char { kClosed, kReading, kWriting };

struct TextFile {
  std::string name;  // as typed; empty for standard input or output
  FileMode mode = FileMode::kClosed;
  Handle handle = kNoHandle;
  bool standard = false;  // opened with the empty name
  bool device = false;    // written out at the end of every write
  bool physical_end = false;
  unsigned char* buffer = nullptr;
  std::size_t size = 0;   // capacity of the buffer
  std::size_t pos = 0;    // next byte in the buffer
  std::size_t count = 0;  // bytes the buffer holds when reading
  unsigned char own[kOwnBufferSize];
};

// ---- the pending error -------------------------------------------------

// The place of an error check in the source, taken at the call site the way
// a default argument of __builtin_FILE/__builtin_LINE is (both compilers we
// build with support it; std::source_location is not available to all).
struct Location {
  const char* file_ = "";
  unsigned line_ = 0;
  static constexpr Location current(const char* file = __builtin_FILE(),
                                    unsigned line = __builtin_LINE()) {
    return {file, line};
  }
  constexpr const char* file_name() const { return file_; }
  constexpr unsigned line() const { return line_; }
};

// The program's one pending error; 0 when none.
extern int g_pending_error;

inline bool error_pending() { return g_pending_error != 0; }
// Stores a failure, unless one is already pending.
void set_error(int number);
// Takes the pending number and clears it (the query of a checked open).
int open_result();

// The run-time error report "Runtime error NNN at SSSS:OOOO." and exit
// status `number`.  For the keyboard interrupt: standard output written out,
// no report, status 255.
[[noreturn]] void fatal_stop(
    int number, Location where = Location::current());

// The error check: the fatal stop when an error is pending.
inline void check(Location where = Location::current()) {
  if (g_pending_error != 0) fatal_stop(open_result(), where);
}

// Standard output written out, exit status 0.  When standard output cannot
// be written out, that is no success: the fatal stop with its number.
[[noreturn]] void halt(Location where = Location::current());

// The location printed in the report: a number for the source file, the line.
std::string error_location(Location where);

// ---- program start ------------------------------------------------------

// Sets up standard input and output, the interrupt, the arguments and the
// environment strings.  From here on an allocation that fails is the fatal
// stop 203 (the standard new-handler; a program that must undo something
// first installs its own).
void start_program(int argc, char** argv, char** envp);

TextFile& std_in();
TextFile& std_out();
// Standard error, for the companion programs' messages; the console
// programs never write to it.
TextFile& std_err();

std::size_t arg_count();
// Argument n from 1; empty past the count.  Cut to the name capacity.
std::string_view arg(std::size_t n);

// The environment strings, in the host's order (see plat_environment).
const std::vector<std::string>& environment_strings();

// ---- opening and closing ------------------------------------------------

// An empty name reads standard input.  `buffer` empty: the own 128 bytes.
void open_read(TextFile& f, std::string_view name,
               std::span<unsigned char> buffer = {});
// Opens a file named by a host path as it stands, with no DOS mapping (a
// place the program found for itself, not a name the user typed).
void open_read_host(TextFile& f, const std::string& host_path,
                    std::span<unsigned char> buffer = {});
// A text file over a handle the program already holds (a pipe, a file it
// created itself), open for reading or for writing through `buffer`.
void attach_handle(TextFile& f, Handle h, FileMode mode, std::string_view name,
                   std::span<unsigned char> buffer = {});
// Creates or empties the file; an empty name writes standard output.  The
// files in `keep` are open for reading and are never emptied (error 5).
// `buffer` empty: the own 128 bytes.
void open_write(TextFile& f, std::string_view name,
                std::span<const TextFile* const> keep = {},
                std::span<unsigned char> buffer = {});
void close(TextFile& f);

// Reads until the buffer is full or the physical end is reached; returns the
// bytes it holds.  Lets a program see the whole of a short file up front.
std::size_t fill_buffer(TextFile& f);
// One read into the room after the bytes the buffer holds, which move to its
// start first; false when the buffer is full, at the physical end, or when
// the read fails (its error pending).
bool read_more(TextFile& f);

// ---- reading ------------------------------------------------------------

// Refills an exhausted buffer; false at the physical end.
bool refill(TextFile& f);

// The next byte, Ctrl-Z at the physical end.
inline unsigned char read_char(TextFile& f) {
  if (f.pos < f.count) return f.buffer[f.pos++];
  if (error_pending() || !refill(f)) return kCtrlZ;
  return f.buffer[f.pos++];
}

// True in front of a Ctrl-Z or at the physical end; false while an error is
// pending.  Consumes nothing.
inline bool at_eof(TextFile& f) {
  if (f.pos < f.count) return f.buffer[f.pos] == kCtrlZ;
  if (error_pending()) return false;
  if (!refill(f)) return !error_pending();
  return f.buffer[f.pos] == kCtrlZ;
}

// Reads at most `capacity` bytes of the line into `out` and consumes the rest
// of the line with its line end; returns the length.
std::size_t read_line(TextFile& f, char* out, std::size_t capacity);

namespace line_detail {

// The bytes among the eight of `x` that stop a line's text (CR, LF, Ctrl-Z),
// as their high bits, exact up to the first one, which is all that is asked:
// each byte that is 0 after the exclusive or is found by the borrow it makes.
// Text bytes are mostly letters, so the bytes below 0x1B are found first, with
// one subtraction; when the first of them is a stop, that is the answer.
inline std::uint64_t line_stop_mask(std::uint64_t x) {
  constexpr std::uint64_t kOnes = 0x0101010101010101u;
  constexpr std::uint64_t kHigh = 0x8080808080808080u;
  static_assert(kCR < kCtrlZ + 1 && kLF < kCtrlZ + 1);
  std::uint64_t below = (x - (kCtrlZ + 1) * kOnes) & ~x & kHigh;
  if (below == 0) return 0;
  unsigned char first = static_cast<unsigned char>(x >> (std::countr_zero(below) & ~7));
  if (first == kCR || first == kLF || first == kCtrlZ) return below;
  std::uint64_t cr = x ^ (kCR * kOnes);
  std::uint64_t lf = x ^ (kLF * kOnes);
  std::uint64_t ctrl_z = x ^ (kCtrlZ * kOnes);
  return (((cr - kOnes) & ~cr) | ((lf - kOnes) & ~lf) | ((ctrl_z - kOnes) & ~ctrl_z)) & kHigh;
}

// The first CR, LF or Ctrl-Z among the 16 bytes at `p`, or 16.
inline std::size_t first_line_stop(const unsigned char* p) {
  for (std::size_t half = 0; half < 16; half += 8) {
    std::uint64_t x;
    std::memcpy(&x, p + half, 8);
    std::uint64_t hit = line_stop_mask(x);
    if (hit != 0) return half + std::size_t(std::countr_zero(hit)) / 8;
  }
  return 16;
}

}  // namespace line_detail

// The usual line, shorter than 16 bytes and ended by a CR or an LF well
// inside the buffer, is taken in one piece; every other line byte by byte.
template <std::size_t N>
void read_line(TextFile& f, FixedString<N>& s) {
  if constexpr (N >= 16 && std::endian::native == std::endian::little) {
    if (f.count - f.pos >= 24) {
      const unsigned char* p = f.buffer + f.pos;
      std::size_t n = line_detail::first_line_stop(p);
      if (n < 16 && p[n] != kCtrlZ) {
        std::memcpy(s.text, p, 16);
        s.length = static_cast<unsigned char>(n);
        f.pos += n + 1 + (p[n] == kCR && p[n + 1] == kLF ? 1 : 0);
        return;
      }
    }
  }
  s.length = static_cast<unsigned char>(read_line(f, s.text, N));
}

// ---- writing ------------------------------------------------------------

struct Byte {
  unsigned char value;
};

void put_bytes(TextFile& f, const char* p, std::size_t n);
void put_number(TextFile& f, std::int64_t value);
// The end of a write: a device is written out at once.
void end_write(TextFile& f);

inline void put_item(TextFile& f, std::string_view s) {
  put_bytes(f, s.data(), s.size());
}
inline void put_item(TextFile& f, const char* s) {
  put_item(f, std::string_view(s));
}
inline void put_item(TextFile& f, const std::string& s) {
  put_item(f, std::string_view(s));
}
template <std::size_t N>
inline void put_item(TextFile& f, const FixedString<N>& s) {
  put_item(f, s.view());
}
inline void put_item(TextFile& f, Byte b) {
  put_bytes(f, reinterpret_cast<const char*>(&b.value), 1);
}
inline void put_item(TextFile& f, std::int64_t n) { put_number(f, n); }
inline void put_item(TextFile& f, int n) { put_number(f, n); }

// Write without line end.
template <class... Items>
void write(TextFile& f, const Items&... items) {
  (put_item(f, items), ...);
  end_write(f);
}

// Line write: the items, then CR LF.
template <class... Items>
void write_line(TextFile& f, const Items&... items) {
  (put_item(f, items), ...);
  static constexpr char kLineEnd[2] = {char(kCR), char(kLF)};
  put_bytes(f, kLineEnd, 2);
  end_write(f);
}

// Writes out what the buffer of a file open for writing holds.
void flush(TextFile& f);

// ---- the console conversation ---------------------------------------------
// The programs' few words with the user, each followed by the error check.

// `line` and CR LF on standard output.
void say(std::string_view line, Location where = Location::current());
// `prompt`, when there is one, on the answer's line; then one line of
// standard input into `answer`, cut to its 255 bytes.
void ask(Name& answer, std::string_view prompt = {}, Location where = Location::current());

}  // namespace telvarn
