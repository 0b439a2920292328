/*
 * Makes arbitrary bytes fit for JSON. Both functions step through the text a character at a time
 * and, where decoding fails, write one replacement character and move on by a single byte; only
 * append_json_string also quotes and escapes.
 */
#include "misfix/engine/json_text.h"

#include <cstddef>
#include <cstdint>

#include "misfix/engine/display.h"
#include "unicode/utf8.h"

namespace misfix {

namespace {

constexpr std::string_view kReplacement = "\xef\xbf\xbd";  // U+FFFD

}  // namespace

void append_json_string(std::string& out, std::string_view s) {
  static const char* hex = "0123456789abcdef";
  out += '"';
  for (std::size_t i = 0; i < s.size();) {
    std::uint32_t cp = static_cast<unsigned char>(s[i]);
    std::size_t n = 1;
    if (cp >= 0x80) {
      n = utf8_character(s.substr(i), &cp);
      if (n == 0) {
        out += kReplacement;
        ++i;
        continue;
      }
    }
    if (cp == '"' || cp == '\\') {
      out += '\\';
      out += char(cp);
    } else if (!printable_character(cp)) {
      out += "\\u";
      // Writes the four hex digits from the highest down: U+200B gives 2, 0, 0, b.
      for (int shift = 12; shift >= 0; shift -= 4) out += hex[(cp >> shift) & 15];
    } else {
      out.append(s.substr(i, n));
    }
    i += n;
  }
  out += '"';
}

std::string valid_utf8(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size();) {
    std::uint32_t cp = 0;
    // An ASCII byte skips the decoder, so a length of 0 can only mean a byte that failed to
    // decode.
    std::size_t n = static_cast<unsigned char>(s[i]) < 0x80 ? 1 : utf8_character(s.substr(i), &cp);
    if (n == 0) {
      out += kReplacement;
      ++i;
    } else {
      out.append(s.substr(i, n));
      i += n;
    }
  }
  return out;
}

}  // namespace misfix
