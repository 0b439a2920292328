#include "misfix/review/terminal.h"

#include <string>

#include "common/platform.h"
#include "tool/messages.h"

namespace misfix {

using namespace telvarn;

namespace {

// How long the rest of an escape sequence may take to come after its ESC;
// a lone ESC is the Escape key.
constexpr int kSequenceWaitMs = 50;

// Bytes typed but not yet taken as keys.
struct Typed {
  unsigned char bytes[64];
  std::size_t count = 0;
  std::size_t pos = 0;
};

Typed g_typed;

// The next typed byte, waiting at most `timeout_ms` (-1: for as long as it
// takes).  False when none came in time or a signal came first.
bool next_byte(unsigned char* c, int timeout_ms) {
  if (g_typed.pos == g_typed.count) {
    std::size_t got = 0;
    int e = plat_terminal_read(g_typed.bytes, sizeof g_typed.bytes, &got, timeout_ms);
    if (e != 0) {
      // The terminal is gone: nobody is left to answer.
      plat_terminal_end();
      write_message("the terminal is gone; nothing written");
      exit_in_trouble();
    }
    if (got == 0) return false;
    g_typed.count = got;
    g_typed.pos = 0;
  }
  *c = g_typed.bytes[g_typed.pos++];
  return true;
}

// The rest of an escape sequence after ESC: CSI ("ESC [") or SS3 ("ESC O").
Key escape_sequence() {
  unsigned char c = 0;
  if (!next_byte(&c, kSequenceWaitMs)) return {KeyKind::kEscape, 0};
  if (c != '[' && c != 'O') {
    --g_typed.pos;  // a key of its own, typed after the Escape key
    return {KeyKind::kEscape, 0};
  }
  std::string parameters;
  for (;;) {
    unsigned char d = 0;
    if (!next_byte(&d, kSequenceWaitMs)) return {KeyKind::kOther, 0};
    if (d >= 0x40 && d <= 0x7E) {
      switch (d) {
        case 'C': return {KeyKind::kRight, 0};
        case 'D': return {KeyKind::kLeft, 0};
        case 'H': return {KeyKind::kHome, 0};
        case 'F': return {KeyKind::kEnd, 0};
        case '~':
          if (parameters == "3") return {KeyKind::kDelete, 0};
          if (parameters == "1" || parameters == "7") return {KeyKind::kHome, 0};
          if (parameters == "4" || parameters == "8") return {KeyKind::kEnd, 0};
          return {KeyKind::kOther, 0};
        default: return {KeyKind::kOther, 0};
      }
    }
    if (parameters.size() < 16) parameters += char(d);
  }
}

}  // namespace

ScreenSize screen_size() {
  int rows = 0, columns = 0;
  plat_terminal_size(&rows, &columns);
  ScreenSize s;
  if (rows > 0) s.rows = std::size_t(rows);
  if (columns > 0) s.columns = std::size_t(columns);
  return s;
}

void show(std::string_view bytes) {
  int e = plat_write(kStdOutHandle, bytes.data(), bytes.size());
  if (e == 0 || e == kErrInterrupted) return;  // a Ctrl-C is taken at the next key
  plat_terminal_end();
  write_message(failure_text("terminal", e) + "; nothing written");
  exit_in_trouble();
}

Key read_key() {
  for (;;) {
    if (plat_interrupted()) return {KeyKind::kInterrupt, 0};
    unsigned events = plat_terminal_events();
    if (events & kTerminalEnd) plat_terminal_end_by_signal();
    if (events & kTerminalStop) {
      show("\r\n");
      plat_terminal_suspend();
      plat_terminal_events();  // the SIGCONT that woke it
      return {KeyKind::kRedraw, 0};
    }
    if (events & (kTerminalResized | kTerminalContinued)) return {KeyKind::kRedraw, 0};
    unsigned char c = 0;
    if (!next_byte(&c, -1)) continue;
    switch (c) {
      case '\r':
      case '\n': return {KeyKind::kEnter, 0};
      case 0x7F:
      case 0x08: return {KeyKind::kBackspace, 0};
      case 0x15: return {KeyKind::kKillLine, 0};
      case 0x03: return {KeyKind::kInterrupt, 0};
      case 0x1B: return escape_sequence();
      default:
        if (c < 0x20) return {KeyKind::kOther, 0};
        return {KeyKind::kByte, c};
    }
  }
}

}  // namespace misfix
