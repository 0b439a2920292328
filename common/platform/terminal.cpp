// The terminal session: standard input read a key at a time, the
// terminal's own mode put back on every way out, and the signals that
// matter at a terminal noted while the session waits for a key.
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "common/platform/host.h"

namespace telvarn {

namespace {

// The signals a session notes; they are blocked outside its waits for a key.
constexpr int kSessionSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGTSTP, SIGCONT, SIGWINCH};

struct TerminalSession {
  bool open = false;
  bool keys_mode = false;  // the keys mode is set now
  termios saved{};
  sigset_t outside{};  // the signal mask before the session
  struct sigaction before[sizeof kSessionSignals / sizeof kSessionSignals[0]]{};
};

TerminalSession g_session;
volatile sig_atomic_t g_terminal_events = 0;
volatile sig_atomic_t g_ending_signal = 0;

void note_terminal_signal(int sig) {
  switch (sig) {
    case SIGINT: g_interrupt = 1; break;
    case SIGWINCH: g_terminal_events = g_terminal_events | kTerminalResized; break;
    case SIGCONT: g_terminal_events = g_terminal_events | kTerminalContinued; break;
    case SIGTSTP: g_terminal_events = g_terminal_events | kTerminalStop; break;
    default:
      g_terminal_events = g_terminal_events | kTerminalEnd;
      g_ending_signal = sig;
      break;
  }
}

void session_signals(sigset_t* set) {
  sigemptyset(set);
  for (int sig : kSessionSignals) sigaddset(set, sig);
}

int set_keys_mode() {
  termios keys = g_session.saved;
  keys.c_lflag &= ~tcflag_t(ICANON | ECHO | IEXTEN);
  keys.c_iflag &= ~tcflag_t(IXON | ICRNL | INLCR | IGNCR | ISTRIP);
  keys.c_cc[VMIN] = 1;
  keys.c_cc[VTIME] = 0;
  if (retry_interrupted([&] { return ::tcsetattr(kStdInHandle, TCSADRAIN, &keys); }) != 0)
    return plat_host_error(errno);
  g_session.keys_mode = true;
  return 0;
}

// Only calls that are safe wherever the program stands.
void put_back_mode() {
  if (!g_session.keys_mode) return;
  (void)retry_interrupted([] { return ::tcsetattr(kStdInHandle, TCSADRAIN, &g_session.saved); });
  g_session.keys_mode = false;
}

}  // namespace

int plat_terminal_begin() {
  if (g_session.open) return 0;
  if (::tcgetattr(kStdInHandle, &g_session.saved) != 0) return plat_host_error(errno);
  sigset_t block;
  session_signals(&block);
  ::sigprocmask(SIG_BLOCK, &block, &g_session.outside);
  struct sigaction sa;
  std::memset(&sa, 0, sizeof sa);
  sa.sa_handler = note_terminal_signal;
  sa.sa_mask = block;
  sa.sa_flags = 0;  // no SA_RESTART: the wait for a key must return
  for (std::size_t i = 0; i < sizeof kSessionSignals / sizeof kSessionSignals[0]; ++i)
    ::sigaction(kSessionSignals[i], &sa, &g_session.before[i]);
  g_session.open = true;
  if (int e = set_keys_mode()) {
    plat_terminal_end();
    return e;
  }
  return 0;
}

void plat_terminal_end() {
  if (!g_session.open) return;
  put_back_mode();
  for (std::size_t i = 0; i < sizeof kSessionSignals / sizeof kSessionSignals[0]; ++i)
    ::sigaction(kSessionSignals[i], &g_session.before[i], nullptr);
  ::sigprocmask(SIG_SETMASK, &g_session.outside, nullptr);
  g_session.open = false;
}

unsigned plat_terminal_events() {
  sigset_t block, old;
  session_signals(&block);
  ::sigprocmask(SIG_BLOCK, &block, &old);
  unsigned events = unsigned(g_terminal_events);
  g_terminal_events = 0;
  ::sigprocmask(SIG_SETMASK, &old, nullptr);
  if ((events & kTerminalContinued) && g_session.open) set_keys_mode();
  return events;
}

int plat_terminal_read(void* buf, std::size_t n, std::size_t* got, int timeout_ms) {
  *got = 0;
  if (g_interrupt || g_terminal_events) return 0;
  pollfd p{kStdInHandle, POLLIN, 0};
  timespec limit{timeout_ms / 1000, long(timeout_ms % 1000) * 1000000L};
  // The session's signals come through only while it waits here.  A wait
  // cut short by one is no failure: the caller looks at what came.
  sigset_t waiting = g_session.outside;
  for (int sig : kSessionSignals) sigdelset(&waiting, sig);
  int ready = ::ppoll(&p, 1, timeout_ms < 0 ? nullptr : &limit, g_session.open ? &waiting : nullptr);
  if (ready < 0) return errno == EINTR ? 0 : plat_host_error(errno);
  if (ready == 0) return 0;
  if ((p.revents & POLLIN) == 0) return note_failure(kErrAccessDenied, 0);  // hung up
  ssize_t k = ::read(kStdInHandle, buf, n);
  if (k < 0) return errno == EINTR || errno == EAGAIN ? 0 : plat_host_error(errno);
  if (k == 0) return note_failure(kErrAccessDenied, 0);
  *got = std::size_t(k);
  return 0;
}

void plat_terminal_size(int* rows, int* columns) {
  winsize w{};
  *rows = *columns = 0;
  if (::ioctl(kStdOutHandle, TIOCGWINSZ, &w) != 0) return;
  *rows = w.ws_row;
  *columns = w.ws_col;
}

void plat_terminal_suspend() {
  put_back_mode();
  // Stopped by the default action, as if the handler were not there.
  struct sigaction dfl, mine;
  std::memset(&dfl, 0, sizeof dfl);
  dfl.sa_handler = SIG_DFL;
  sigemptyset(&dfl.sa_mask);
  ::sigaction(SIGTSTP, &dfl, &mine);
  sigset_t stop;
  sigemptyset(&stop);
  sigaddset(&stop, SIGTSTP);
  ::raise(SIGTSTP);
  ::sigprocmask(SIG_UNBLOCK, &stop, nullptr);
  // Here again once continued.
  ::sigprocmask(SIG_BLOCK, &stop, nullptr);
  ::sigaction(SIGTSTP, &mine, nullptr);
  if (g_session.open) set_keys_mode();
}

void plat_terminal_end_by_signal() {
  int sig = g_ending_signal != 0 ? int(g_ending_signal) : SIGTERM;
  plat_terminal_end();
  ::signal(sig, SIG_DFL);
  sigset_t end;
  sigemptyset(&end);
  sigaddset(&end, sig);
  ::sigprocmask(SIG_UNBLOCK, &end, nullptr);
  ::raise(sig);
  ::_exit(128 + sig);
}

}  // namespace telvarn
