// Fuzzes the text-file reads (character read, end-of-file test, bounded line
// read, the line taken where it lies in the buffer) against the plain model
// of the same rules over the bytes in memory.
//
// Input: byte 0 picks the buffer size, byte 1 seeds the operation sequence,
// the rest is the file.
#include <cstdint>
#include <string>

#include "fuzz/memfile.h"

using namespace telvarn;

namespace {

int g_file = -1;
unsigned char g_buffer[64];

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  std::size_t buffer_size = 1 + data[0] % sizeof g_buffer;
  std::uint32_t seed = data[1];
  fuzz::TextModel m{std::string(reinterpret_cast<const char*>(data + 2), size - 2)};

  if (g_file < 0) g_file = fuzz::memfile("textfile");
  fuzz::lay(g_file, m.bytes);
  TextFile f;
  fuzz::attach_reader(f, g_file, g_buffer, buffer_size);

  for (int step = 0; step < 4 * int(size) + 8; ++step) {
    seed = seed * 1103515245u + 12345u;
    switch ((seed >> 16) % 6) {
      case 0:
        if (read_char(f) != m.read_char()) fuzz::fail("read_char");
        break;
      case 1:
        if (at_eof(f) != m.eof()) fuzz::fail("at_eof");
        break;
      case 2: {  // the line read into a word-sized string, with its quick path
        FixedString<16> line;
        read_line(f, line);
        if (std::string(line.view()) != m.read_line(16)) fuzz::fail("read_line 16");
        break;
      }
      case 3: {
        FixedString<24> line;
        read_line(f, line);
        if (std::string(line.view()) != m.read_line(24)) fuzz::fail("read_line 24");
        break;
      }
      case 4: {  // the line where it lies, else the line read, as dictcheck reads
        std::string_view text;
        FixedString<24> line;
        if (!take_line_in_buffer(f, 24, &text)) {
          read_line(f, line);
          text = line.view();
        }
        if (std::string(text) != m.read_line(24)) fuzz::fail("take_line_in_buffer");
        break;
      }
      default: {
        std::size_t n = 1 + (seed >> 20) % 24;
        char out[32];
        std::size_t len = read_line(f, out, n);
        if (std::string(out, len) != m.read_line(n)) fuzz::fail("read_line");
      }
    }
    if (error_pending()) fuzz::fail("error");
  }
  return 0;
}
