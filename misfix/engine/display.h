// The one rule for bytes of a document or a name that reach a person: the
// screens, the -l lines and the messages show them as safe_text does, and
// --json writes as \u escapes the characters that it would not show.
//
// No byte reaches a person as it is unless it is a printable character:
// ESC and the other control bytes are shown as "^[", "^A" and so on, and a
// high byte that is not part of a printable UTF-8 character (in a UTF-8
// locale) as "\xHH".
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace misfix {

// True for a character that may be shown as it is: not a control (C0, DEL,
// C1) and not one of the invisible marks that reorder or hide text.
bool printable_character(std::uint32_t cp);

// One character as shown, and the bytes of the text it stands for.
struct Glyph {
  std::string shown;        // printable text only
  std::size_t offset = 0;   // of its first byte in the text
  std::size_t length = 0;   // bytes of the text it stands for
  std::size_t width = 0;    // character cells
};

// `text` as glyphs, from a line start (so that a TAB is spaces to the next
// multiple of 8).  With `utf8`, valid UTF-8 characters that are printable
// are shown as they are (taken to be one cell wide); otherwise every byte
// above 0x7F is an escape.
std::vector<Glyph> glyphs(std::string_view text, bool utf8);

// `text` as it may be shown, in one piece.
std::string safe_text(std::string_view text, bool utf8);

// Cells that `text` takes when shown.
std::size_t shown_width(std::string_view text, bool utf8);

// True when the locale in the environment strings says UTF-8.
bool utf8_locale(const std::vector<std::string>& environment);

}  // namespace misfix
