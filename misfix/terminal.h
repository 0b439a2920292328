// The terminal for the interactive review: keys read one at a time, with
// the escape sequences of the arrow keys taken whole, the screen written in
// one piece, and document bytes turned into text that is safe to show.
//
// Only a few standard ANSI sequences are written: clear the screen, clear
// to the end of the line, move the cursor right, and reverse video on and
// off.  No byte of the document reaches the terminal as it is unless it is
// a printable character: ESC and the other control bytes are shown as "^[",
// "^A" and so on, and a high byte that is not part of a printable UTF-8
// character (in a UTF-8 locale) as "\xHH".
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace misfix {

// ---- the sequences ---------------------------------------------------------

inline constexpr std::string_view kClearScreen = "\x1b[H\x1b[2J";
inline constexpr std::string_view kClearToEnd = "\x1b[K";
inline constexpr std::string_view kReverse = "\x1b[7m";
inline constexpr std::string_view kReverseOff = "\x1b[27m";

// ---- safe display ----------------------------------------------------------
//
// The one rule for bytes of a document or a name that reach a person: the
// screens, the -l lines and the messages show them as safe_text does, and
// --json writes as \u escapes the characters that it would not show.

// The UTF-8 character at the start of `s`: its length, with its code point
// in *cp, or 0 when the bytes there are no valid UTF-8 (a stray or
// missing continuation byte, an overlong form, a surrogate, a value past
// U+10FFFF).
std::size_t utf8_character(std::string_view s, std::uint32_t* cp);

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

// ---- the screen -----------------------------------------------------------

// The size to draw for: the terminal's, or 80 by 24 where it does not say.
struct ScreenSize {
  std::size_t rows = 24;
  std::size_t columns = 80;
};
ScreenSize screen_size();

// Writes `bytes` to the terminal.  A write that fails ends the program
// (status 2) with the terminal's mode put back.
void show(std::string_view bytes);

// ---- keys ------------------------------------------------------------------

enum class KeyKind {
  kByte,       // a printable byte, or a high byte
  kEnter,
  kBackspace,
  kDelete,
  kKillLine,   // Ctrl-U
  kLeft,
  kRight,
  kHome,
  kEnd,
  kEscape,
  kInterrupt,  // Ctrl-C
  kRedraw,     // the terminal was resized or the program continued
  kOther,      // a key of no use here
};

struct Key {
  KeyKind kind = KeyKind::kOther;
  unsigned char byte = 0;  // for kByte
};

// The next key.  Ctrl-Z stops the program (the terminal's mode put back
// first) and gives kRedraw once it is continued; SIGTERM, SIGHUP and
// SIGQUIT end it by that signal with the terminal's mode put back.
Key read_key();

}  // namespace misfix
