// The terminal for the interactive review: keys read one at a time, with
// the escape sequences of the arrow keys taken whole, and the screen
// written in one piece.  What is drawn is made safe first (engine/display.h).
//
// Only a few standard ANSI sequences are written: clear the screen, clear
// to the end of the line, move the cursor right, and reverse video on and
// off.
#pragma once

#include <cstddef>
#include <string_view>

namespace misfix {

// ---- the sequences ---------------------------------------------------------

inline constexpr std::string_view kClearScreen = "\x1b[H\x1b[2J";
inline constexpr std::string_view kClearToEnd = "\x1b[K";
inline constexpr std::string_view kReverse = "\x1b[7m";
inline constexpr std::string_view kReverseOff = "\x1b[27m";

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
