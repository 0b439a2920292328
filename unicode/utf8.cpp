/*
 * Decodes one character: the lead byte gives the length, each continuation byte adds six bits, and
 * the finished value is checked before *cp is written, so a failure leaves *cp untouched.
 */
#include "unicode/utf8.h"

namespace misfix {

std::size_t utf8_character(std::string_view s, std::uint32_t* cp) {
  if (s.empty()) return 0;
  auto byte = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
  unsigned char c = byte(0);
  if (c < 0x80) {
    *cp = c;
    return 1;
  }
  std::size_t n = c >= 0xC2 && c <= 0xDF ? 2 : c >= 0xE0 && c <= 0xEF ? 3
                : c >= 0xF0 && c <= 0xF4 ? 4 : 0;
  if (n == 0 || n > s.size()) return 0;
  // For E2 82 AC the value goes 0x2, 0x82, 0x20AC.
  std::uint32_t value = c & (n == 2 ? 0x1F : n == 3 ? 0x0F : 0x07);
  for (std::size_t i = 1; i < n; ++i) {
    if ((byte(i) & 0xC0) != 0x80) return 0;
    value = (value << 6) | (byte(i) & 0x3F);
  }
  std::uint32_t least = n == 2 ? 0x80 : n == 3 ? 0x800 : 0x10000;
  if (value < least || value > 0x10FFFF) return 0;  // an overlong form, or past Unicode
  if (value >= 0xD800 && value <= 0xDFFF) return 0;  // a surrogate
  *cp = value;
  return n;
}

}  // namespace misfix
