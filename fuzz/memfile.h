// In-memory files for the fuzz targets: a memfd whose bytes are laid anew
// for each input, and text files attached to it the way an open would leave
// them.
#pragma once

#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "common/textfile.h"

namespace fuzz {

[[noreturn]] inline void fail(const char* what) {
  std::fprintf(stderr, "model mismatch: %s\n", what);
  std::abort();
}

inline int memfile(const char* name) {
  int fd = memfd_create(name, 0);
  if (fd < 0) fail("memfd_create");
  return fd;
}

// Replaces the file's bytes and puts its position at 0.
inline void lay(int fd, const std::string& bytes) {
  if (::ftruncate(fd, 0) != 0) fail("ftruncate");
  if (!bytes.empty() && ::pwrite(fd, bytes.data(), bytes.size(), 0) != ssize_t(bytes.size()))
    fail("pwrite");
  if (::lseek(fd, 0, SEEK_SET) != 0) fail("lseek");
}

inline std::string contents(int fd) {
  std::string s;
  char buf[65536];
  for (off_t at = 0;;) {
    ssize_t n = ::pread(fd, buf, sizeof buf, at);
    if (n < 0) fail("pread");
    if (n == 0) return s;
    s.append(buf, std::size_t(n));
    at += n;
  }
}

// A text file open for reading `fd` through `buffer` of `size` bytes.
inline void attach_reader(telvarn::TextFile& f, int fd, unsigned char* buffer, std::size_t size) {
  f = telvarn::TextFile{};
  f.name = "fuzz";
  f.mode = telvarn::FileMode::kReading;
  f.handle = fd;
  f.buffer = buffer;
  f.size = size;
}

// A text file open for writing `fd` with its own 128-byte buffer.  Standard
// output attached this way leaves the fuzzer's own output alone.
inline void attach_writer(telvarn::TextFile& f, int fd) {
  f = telvarn::TextFile{};
  f.name = "fuzz";
  f.mode = telvarn::FileMode::kWriting;
  f.handle = fd;
  f.buffer = f.own;
  f.size = telvarn::kOwnBufferSize;
}

// The model of the text-file reads: a CR ends a line and one LF after it
// belongs to the line end; a lone LF ends a line too; a Ctrl-Z or the
// physical end ends the text.
struct TextModel {
  std::string bytes;
  std::size_t pos = 0;

  bool at_end() const { return pos >= bytes.size(); }
  unsigned char next() const { return static_cast<unsigned char>(bytes[pos]); }
  unsigned char read_char() {
    if (at_end()) return telvarn::kCtrlZ;
    return static_cast<unsigned char>(bytes[pos++]);
  }
  bool eof() const { return at_end() || next() == telvarn::kCtrlZ; }
  std::string read_line(std::size_t n) {
    std::string s;
    while (!at_end() && next() != telvarn::kCR && next() != telvarn::kLF &&
           next() != telvarn::kCtrlZ) {
      if (s.size() < n) s += char(next());
      ++pos;
    }
    if (!at_end() && next() == telvarn::kLF) {
      ++pos;
    } else if (!at_end() && next() == telvarn::kCR) {
      ++pos;
      if (!at_end() && next() == telvarn::kLF) ++pos;
    }
    return s;
  }
};

// Takes fuzz bytes from the front: single bytes for choices, runs of bytes
// for the parts of an input.
struct Cursor {
  const unsigned char* data;
  std::size_t size;

  unsigned char byte() {
    if (size == 0) return 0;
    --size;
    return *data++;
  }
  std::string take(std::size_t n) {
    if (n > size) n = size;
    std::string s(reinterpret_cast<const char*>(data), n);
    data += n;
    size -= n;
    return s;
  }
  std::string rest() { return take(size); }
};

}  // namespace fuzz
