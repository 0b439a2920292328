// The safe display of document bytes, against its promise: whatever the
// bytes, what reaches the terminal is printable text only (no control byte,
// no C1 control, no byte above 0x7F outside a UTF-8 character in a UTF-8
// locale), and the glyphs stand for every byte of the text once, in order.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "misfix/engine/display.h"

namespace {

void require(bool ok) {
  if (!ok) std::abort();
}

// Printable text: ASCII from space to '~', and whole UTF-8 characters of
// U+00A0 and above when they are allowed at all.
void check_printable(std::string_view shown, bool utf8) {
  for (std::size_t i = 0; i < shown.size();) {
    unsigned char c = static_cast<unsigned char>(shown[i]);
    if (c >= 0x20 && c < 0x7F) {
      ++i;
      continue;
    }
    require(utf8 && c >= 0xC2 && c <= 0xF4);
    std::size_t n = c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
    require(i + n <= shown.size());
    for (std::size_t k = 1; k < n; ++k)
      require((static_cast<unsigned char>(shown[i + k]) & 0xC0) == 0x80);
    if (c == 0xC2) require(static_cast<unsigned char>(shown[i + 1]) >= 0xA0);
    i += n;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  bool utf8 = (data[0] & 1) != 0;
  std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
  std::size_t next = 0, width = 0;
  std::string joined;
  for (const misfix::Glyph& g : misfix::glyphs(text, utf8)) {
    require(g.offset == next && g.length > 0);
    require(g.width > 0 && !g.shown.empty());
    check_printable(g.shown, utf8);
    next += g.length;
    width += g.width;
    joined += g.shown;
  }
  require(next == text.size());
  require(joined == misfix::safe_text(text, utf8));
  require(width == misfix::shown_width(text, utf8));
  return 0;
}
