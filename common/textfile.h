// Buffered text files and the console: the layer every program of the suite
// reads and writes its text through.
//
// Bytes pass unchanged.  When reading, a CR ends a line and one LF right
// after it belongs to the same line end; a lone LF ends a line too, so that
// files made the Unix way read line by line.  A Ctrl-Z (0x1A)
// ends the text for the end-of-file test and the line read; the physical end
// reads as Ctrl-Z too.  Lines are written with CR LF.
//
// Errors are numbers (common/runtime.h): a failing operation leaves its
// number pending, and while one is pending every read, test and write does
// nothing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <string_view>

#include "common/linescan.h"
#include "common/platform.h"
#include "common/runtime.h"
#include "common/wordwise.h"

namespace telvarn {

inline constexpr std::size_t kOwnBufferSize = 128;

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
// A text file open for reading over bytes held in memory: the scanner and
// the line reads then run on them without calling the host.  The bytes must
// outlive the file.
inline void open_in_memory(TextFile& f, const std::string& bytes) {
  f.name.clear();
  f.mode = FileMode::kReading;
  f.handle = kNoHandle;
  f.buffer = reinterpret_cast<unsigned char*>(const_cast<char*>(bytes.data()));
  f.size = f.count = bytes.size();
  f.pos = 0;
  f.physical_end = true;
}
// Creates or empties the file; an empty name writes standard output.  The
// files in `keep` are open for reading and are never emptied (error 5).
// `buffer` empty: the own 128 bytes.
void open_write(TextFile& f, std::string_view name,
                std::span<const TextFile* const> keep = {},
                std::span<unsigned char> buffer = {});
void close(TextFile& f);

// The length in bytes of a file open for reading, into `length`: true when
// the host can tell it.  Standard input and a file the host cannot measure
// (a device, a pipe) give false with no error pending; any other failure
// gives false with its error pending.
bool file_length(const TextFile& f, std::int64_t* length);
// Lets the reads of `f` use `n` bytes of the storage given at its open, which
// must hold that many: for a reader that looks further ahead than the reads
// it opened the file with.  Never shrinks the buffer.
void widen_buffer(TextFile& f, std::size_t n);
// Reads ahead until the buffer, widened to `n` bytes, is full or the physical
// end is reached; returns the bytes it holds.  Lets a program see the whole
// of a short file up front.
std::size_t read_ahead(TextFile& f, std::size_t n);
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

// The next line read where it lies, for a reader that compares lines without
// copying them.  When the whole line, its line end included, is in the
// buffer, `text` gets its first `capacity` bytes there, the line is consumed
// as read_line consumes it, and true comes back.  Otherwise nothing is
// consumed and false comes back: the caller reads the line with read_line.
// The view holds until the buffer is next refilled.
inline bool take_line_in_buffer(TextFile& f, std::size_t capacity, std::string_view* text) {
  const unsigned char* start = f.buffer + f.pos;
  const unsigned char* end = f.buffer + f.count;
  const unsigned char* stop = linescan::find_short_line_stop(start, end);
  // No line end in the buffer, or a CR as its last byte, whose LF may follow.
  if (stop == end || (*stop == kCR && stop + 1 == end)) return false;
  std::size_t length = std::size_t(stop - start);
  *text = std::string_view(reinterpret_cast<const char*>(start),
                           length < capacity ? length : capacity);
  std::size_t consumed = length;
  if (*stop != kCtrlZ) ++consumed;  // the Ctrl-Z stays for the end-of-file test
  if (*stop == kCR && stop[1] == kLF) ++consumed;
  f.pos += consumed;
  return true;
}

// The usual line, shorter than 16 bytes and ended by a CR or an LF well
// inside the buffer, is taken in one piece; every other line byte by byte.
template <std::size_t N>
void read_line(TextFile& f, FixedString<N>& s) {
  if constexpr (N >= 16 && wordwise::kWordwise) {
    if (f.count - f.pos >= 24) {
      const unsigned char* p = f.buffer + f.pos;
      std::size_t n = linescan::first_line_stop(p);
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
