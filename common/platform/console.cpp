// What is typed at a terminal, read as the console's lines.  A terminal in
// its normal mode ends a typed line with LF, and its Enter key gives CR in
// raw mode; the console's lines end with CR LF.
#include <unistd.h>

#include "common/platform/host.h"

namespace telvarn {

namespace {

bool g_input_is_terminal = false;
bool g_input_after_cr = false;  // the last byte typed was CR
bool g_input_owes_lf = false;   // the LF of a CR LF did not fit

}  // namespace

void start_console_input() { g_input_is_terminal = ::isatty(kStdInHandle) == 1; }

bool reads_console(Handle h) { return h == kStdInHandle && g_input_is_terminal; }

// Either line end reaches the program as the console's CR LF, so that a line
// read ends without waiting for more input.  An LF right after a CR is the
// second half of a typed CR LF and goes.  At most half the buffer is read,
// at its top, so that every byte can grow to two in front of it.
int read_console(unsigned char* buf, std::size_t n, std::size_t* got) {
  std::size_t out = 0;
  if (g_input_owes_lf) {
    buf[out++] = '\n';
    g_input_owes_lf = false;
    *got = out;
    return 0;
  }
  while (out == 0) {
    std::size_t want = n / 2 > 0 ? n / 2 : 1;
    unsigned char* typed = buf + (n - want);
    std::size_t r = 0;
    if (int e = read_when_ready(kStdInHandle, typed, want, &r)) return e;
    if (r == 0) break;  // end of input
    for (std::size_t i = 0; i < r; ++i) {
      unsigned char c = typed[i];
      bool after_cr = g_input_after_cr;
      g_input_after_cr = c == '\r';
      if (c == '\n' && after_cr) continue;
      if (c != '\r' && c != '\n') {
        buf[out++] = c;
        continue;
      }
      buf[out++] = '\r';
      if (out < n) buf[out++] = '\n';
      else g_input_owes_lf = true;
    }
  }
  *got = out;
  return 0;
}

}  // namespace telvarn
