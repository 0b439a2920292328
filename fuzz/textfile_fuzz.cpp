// Fuzzes the text-file reads (character read, end-of-file test, bounded line
// read) against a plain model of the same rules over the bytes in memory.
//
// Input: byte 0 picks the buffer size, byte 1 seeds the operation sequence,
// the rest is the file.
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "common/textfile.h"

using namespace telvarn;

namespace {

struct Model {
  std::string bytes;
  std::size_t pos = 0;

  bool at_end() const { return pos >= bytes.size(); }
  unsigned char next() const { return static_cast<unsigned char>(bytes[pos]); }
  unsigned char read_char() {
    if (at_end()) return kCtrlZ;
    return static_cast<unsigned char>(bytes[pos++]);
  }
  bool eof() const { return at_end() || next() == kCtrlZ; }
  std::string read_line(std::size_t n) {
    std::string s;
    while (!at_end() && next() != kCR && next() != kCtrlZ) {
      if (s.size() < n) s += char(next());
      ++pos;
    }
    if (!at_end() && next() == kCR) {
      ++pos;
      if (!at_end() && next() == kLF) ++pos;
    }
    return s;
  }
};

void fail(const char* what) {
  (void)what;
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  std::size_t buffer_size = 1 + data[0] % 64;
  std::uint32_t seed = data[1];
  Model m{std::string(reinterpret_cast<const char*>(data + 2), size - 2)};

  int fd = memfd_create("textfile", 0);
  if (fd < 0) return 0;
  if (!m.bytes.empty() && ::write(fd, m.bytes.data(), m.bytes.size()) != ssize_t(m.bytes.size()))
    fail("write");
  ::lseek(fd, 0, SEEK_SET);

  unsigned char storage[64];
  TextFile f;
  f.mode = FileMode::kReading;
  f.handle = fd;
  f.buffer = storage;
  f.size = buffer_size;

  for (int step = 0; step < 4 * int(size) + 8; ++step) {
    seed = seed * 1103515245u + 12345u;
    switch ((seed >> 16) % 3) {
      case 0:
        if (read_char(f) != m.read_char()) fail("read_char");
        break;
      case 1:
        if (at_eof(f) != m.eof()) fail("at_eof");
        break;
      default: {
        std::size_t n = 1 + (seed >> 20) % 24;
        char out[32];
        std::size_t len = read_line(f, out, n);
        if (std::string(out, len) != m.read_line(n)) fail("read_line");
      }
    }
    if (error_pending()) fail("error");
  }
  ::close(fd);
  return 0;
}
