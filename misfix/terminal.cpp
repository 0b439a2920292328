#include "misfix/terminal.h"

#include <cstdint>

#include "common/platform.h"

namespace misfix {

using namespace telvarn;

namespace {

constexpr std::size_t kTabStop = 8;
// How long the rest of an escape sequence may take to come after its ESC;
// a lone ESC is the Escape key.
constexpr int kSequenceWaitMs = 50;
constexpr int kStatusTrouble = 2;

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
  if (c < 0x20) return std::string{'^', char(c + 0x40)};
  if (c == 0x7F) return "^?";
  return std::string{'\\', 'x', hex[c >> 4], hex[c & 15]};
}

bool contains_utf8(std::string_view value) {
  std::string folded;
  for (char c : value) {
    if (c == '-') continue;
    folded += (c >= 'A' && c <= 'Z') ? char(c + 0x20) : c;
  }
  return folded.find("utf8") != std::string::npos;
}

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
      std::string m = "misfix: the terminal is gone; nothing written\n";
      plat_terminal_end();
      plat_write(kStdErrHandle, m.data(), m.size());
      plat_exit(kStatusTrouble);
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
      if (s.size() > name.size() && s.compare(0, name.size(), name) == 0)
        return contains_utf8(std::string_view(s).substr(name.size()));
    }
  }
  return false;
}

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
  std::string m = "misfix: terminal: " + plat_failure_text(e) + "; nothing written\n";
  plat_write(kStdErrHandle, m.data(), m.size());
  plat_exit(kStatusTrouble);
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
