/*
 * Turns raw bytes into text a terminal can show, and measures the cells that text takes. glyphs
 * does the work: it walks the text once, keeping a running column, and gives each step its shown
 * form, byte length and width. safe_text and shown_width only add up its results, so what is shown
 * and what is measured cannot disagree. The utf8 flag they take can come from utf8_locale.
 */
#include "misfix/engine/display.h"

#include "unicode/utf8.h"

#include "common/ascii.h"

namespace misfix {

namespace {

constexpr std::size_t kTabStop = 8;

// The length of the printable UTF-8 character of more than one byte at the
// start of `s`, or 0.
std::size_t printable_utf8(std::string_view s) {
  std::uint32_t cp = 0;
  std::size_t n = utf8_character(s, &cp);
  return n >= 2 && printable_character(cp) ? n : 0;
}

// A byte that is not shown as it is.
std::string escaped(unsigned char c) {
  static const char* hex = "0123456789abcdef";
  // Adding 0x40 gives the caret letter: ESC, 0x1B, becomes 0x5B, shown as "^[".
  if (c < 0x20) return std::string{'^', char(c + 0x40)};
  if (c == 0x7F) return "^?";
  return std::string{'\\', 'x', hex[c >> 4], hex[c & 15]};
}

bool contains_utf8(std::string_view value) {
  std::string folded;
  for (char c : value) {
    // Dashes go and case is folded, so "en_US.UTF-8" and "en_US.utf8" both match.
    if (c == '-') continue;
    folded += telvarn::ascii_lower(c);
  }
  return folded.find("utf8") != std::string::npos;
}

}  // namespace

bool printable_character(std::uint32_t cp) {
  if (cp < 0x20 || (cp >= 0x7F && cp < 0xA0)) return false;  // C0, DEL, C1
  if ((cp >= 0x200B && cp <= 0x200F) || (cp >= 0x2028 && cp <= 0x202E) ||
      (cp >= 0x2060 && cp <= 0x206F) || cp == 0xFEFF)
    return false;
  return cp <= 0x10FFFF && !(cp >= 0xD800 && cp <= 0xDFFF);
}

std::vector<Glyph> glyphs(std::string_view text, bool utf8) {
  std::vector<Glyph> out;
  std::size_t column = 0;
  for (std::size_t i = 0; i < text.size();) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    Glyph g;
    g.offset = i;
    g.length = 1;
    if (c == '\t') {
      // At column 3 a TAB is 5 cells wide; at column 8 it is a full 8.
      g.width = kTabStop - column % kTabStop;
      g.shown.assign(g.width, ' ');
    } else if (c >= 0x20 && c < 0x7F) {
      g.shown.assign(1, char(c));
      g.width = 1;
    } else if (std::size_t n = c >= 0x80 && utf8 ? printable_utf8(text.substr(i)) : 0) {
      g.shown.assign(text.substr(i, n));
      g.length = n;
      g.width = 1;
    } else {
      // Only one byte is consumed here, so decoding starts afresh at the next one.
      g.shown = escaped(c);
      g.width = g.shown.size();
    }
    column += g.width;
    i += g.length;
    out.push_back(std::move(g));
  }
  return out;
}

std::string safe_text(std::string_view text, bool utf8) {
  std::string out;
  for (const Glyph& g : glyphs(text, utf8)) out += g.shown;
  return out;
}

std::size_t shown_width(std::string_view text, bool utf8) {
  std::size_t w = 0;
  for (const Glyph& g : glyphs(text, utf8)) w += g.width;
  return w;
}

bool utf8_locale(const std::vector<std::string>& environment) {
  // The first of LC_ALL, LC_CTYPE and LANG that is set and not empty decides.
  for (std::string_view name : {"LC_ALL=", "LC_CTYPE=", "LANG="}) {
    for (const std::string& s : environment) {
      // An empty value is passed over, but LC_ALL=C still overrides a UTF-8 LANG.
      if (s.size() > name.size() && s.compare(0, name.size(), name) == 0)
        return contains_utf8(std::string_view(s).substr(name.size()));
    }
  }
  return false;
}

}  // namespace misfix
