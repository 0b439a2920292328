#include "tests/support/pty.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <stdexcept>

namespace harness {

namespace {

using Clock = std::chrono::steady_clock;

int left_ms(Clock::time_point deadline) {
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
  return left.count() < 0 ? 0 : int(left.count());
}

// A new pseudo-terminal: its master side, and in `slave_name` the name of
// the side the program opens.  Throws std::runtime_error when none can be had.
int new_terminal(std::string* slave_name) {
  int master = posix_openpt(O_RDWR | O_NOCTTY);
  if (master < 0) throw std::runtime_error("posix_openpt");
  const char* name = nullptr;
  if (grantpt(master) != 0 || unlockpt(master) != 0 || (name = ptsname(master)) == nullptr) {
    close(master);
    throw std::runtime_error("grantpt/unlockpt/ptsname");
  }
  *slave_name = name;
  return master;
}

// `first` (when not empty) and `rest` as a null-ended vector for execve; the
// strings must outlive it.
std::vector<char*> argument_vector(const std::string& first, const std::vector<std::string>& rest) {
  std::vector<char*> v;
  if (!first.empty()) v.push_back(const_cast<char*>(first.c_str()));
  for (const auto& a : rest) v.push_back(const_cast<char*>(a.c_str()));
  v.push_back(nullptr);
  return v;
}

// What a start prepares before it forks: a new pseudo-terminal and the
// program's argument and environment vectors, over strings that outlive them.
struct Launch {
  std::string slave_name;
  int master = -1;
  std::vector<char*> argv, envp;
};

Launch prepare_launch(const std::string& exe, const std::vector<std::string>& args,
                      const std::vector<std::string>& env) {
  Launch l;
  l.master = new_terminal(&l.slave_name);
  l.argv = argument_vector(exe, args);
  l.envp = argument_vector(std::string(), env);
  return l;
}

// Forks, as the parent of the program's side; throws std::runtime_error,
// with `master` closed, when no child can be had.
pid_t fork_or_throw(int master) {
  pid_t pid = fork();
  if (pid < 0) {
    close(master);
    throw std::runtime_error("fork");
  }
  return pid;
}

// The terminal of a started program, as the parent holds it.
Terminal started(int master, pid_t pid) {
  Terminal t;
  t.master = master;
  t.pid = pid;
  return t;
}

// In the child: a new session, so that the terminal opened next becomes its
// own, as standard input, output and error; raw unless `cooked`; `cwd` as the
// directory.  Exits with 126 when any of it fails.
void take_terminal(const std::string& slave_name, int master, const std::string& cwd,
                   bool cooked) {
  setsid();
  int slave = open(slave_name.c_str(), O_RDWR);
  if (slave < 0) _exit(126);
  termios mode;
  if (!cooked && tcgetattr(slave, &mode) == 0) {
    cfmakeraw(&mode);
    tcsetattr(slave, TCSANOW, &mode);
  }
  dup2(slave, 0);
  dup2(slave, 1);
  dup2(slave, 2);
  if (slave > 2) close(slave);
  close(master);
  if (chdir(cwd.c_str()) != 0) _exit(126);
}

// Reads what is there within the time; false once the terminal is closed on
// the program's side.
bool read_some(Terminal& t, int timeout_ms) {
  pollfd p{t.master, POLLIN, 0};
  int n = poll(&p, 1, timeout_ms);
  if (n < 0) return errno == EINTR;
  if (n == 0) return true;
  char buf[4096];
  ssize_t k = read(t.master, buf, sizeof buf);
  if (k > 0) {
    t.seen.append(buf, std::size_t(k));
    return true;
  }
  return k < 0 && (errno == EINTR || errno == EAGAIN);  // EIO: all closed
}

}  // namespace

Terminal start_on_terminal(const std::string& exe, const std::vector<std::string>& args,
                           const std::string& cwd, const std::vector<std::string>& env,
                           bool cooked) {
  Launch l = prepare_launch(exe, args, env);
  pid_t pid = fork_or_throw(l.master);
  if (pid == 0) {
    take_terminal(l.slave_name, l.master, cwd, cooked);
    signal(SIGPIPE, SIG_DFL);
    execve(exe.c_str(), l.argv.data(), l.envp.data());
    _exit(127);
  }
  return started(l.master, pid);
}

namespace {

// The shell's side of a job: waits for it, takes the terminal back when it
// stops, and gives it back with SIGCONT once a line is typed.
[[noreturn]] void run_job(pid_t job) {
  for (;;) {
    int st = 0;
    if (waitpid(job, &st, WUNTRACED) < 0) {
      if (errno == EINTR) continue;
      _exit(125);
    }
    if (WIFEXITED(st)) _exit(WEXITSTATUS(st));
    if (WIFSIGNALED(st)) _exit(128 + WTERMSIG(st));
    if (!WIFSTOPPED(st)) continue;
    tcsetpgrp(0, getpgrp());
    std::string line = "\n" + std::string(kJobStopped) + "\n";
    ssize_t ignored = write(1, line.data(), line.size());
    (void)ignored;
    for (char c = 0; c != '\n' && c != '\r';) {
      ssize_t k = read(0, &c, 1);
      if (k == 0 || (k < 0 && errno != EINTR)) _exit(124);
    }
    tcsetpgrp(0, job);
    kill(-job, SIGCONT);
  }
}

}  // namespace

Terminal start_as_job(const std::string& exe, const std::vector<std::string>& args,
                      const std::string& cwd, const std::vector<std::string>& env) {
  Launch l = prepare_launch(exe, args, env);
  pid_t shell = fork_or_throw(l.master);
  if (shell == 0) {
    take_terminal(l.slave_name, l.master, cwd, /*cooked=*/true);
    // As a shell does: the job control signals are for the job.
    for (int sig : {SIGINT, SIGQUIT, SIGTSTP, SIGTTIN, SIGTTOU}) signal(sig, SIG_IGN);
    pid_t job = fork();
    if (job < 0) _exit(126);
    if (job == 0) {
      setpgid(0, 0);
      tcsetpgrp(0, getpgrp());
      for (int sig : {SIGINT, SIGQUIT, SIGTSTP, SIGTTIN, SIGTTOU, SIGPIPE}) signal(sig, SIG_DFL);
      execve(exe.c_str(), l.argv.data(), l.envp.data());
      _exit(127);
    }
    setpgid(job, job);
    tcsetpgrp(0, job);
    run_job(job);
  }
  return started(l.master, shell);
}

bool wait_for_after(Terminal& t, std::size_t from, std::string_view text, int timeout_ms) {
  auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
  auto found = [&]() { return t.seen.size() >= from && t.seen.find(text, from) != std::string::npos; };
  while (!found()) {
    int left = left_ms(deadline);
    if (left == 0 || !read_some(t, left)) return found();
  }
  return true;
}

bool wait_for(Terminal& t, std::string_view text, int timeout_ms) {
  return wait_for_after(t, 0, text, timeout_ms);
}

void type(Terminal& t, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t k = write(t.master, bytes.data(), bytes.size());
    if (k < 0) {
      if (errno == EINTR) continue;
      throw std::runtime_error("write to terminal");
    }
    bytes.remove_prefix(std::size_t(k));
  }
}

int wait_for_exit(Terminal& t, int timeout_ms) {
  auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
  while (left_ms(deadline) > 0 && read_some(t, left_ms(deadline))) {
  }
  int status = -1;
  const bool hung = left_ms(deadline) == 0;
  if (hung) kill(t.pid, SIGKILL);
  int st = 0;
  while (waitpid(t.pid, &st, 0) != t.pid)
    if (errno != EINTR) throw std::runtime_error("waitpid");
  if (!hung && WIFEXITED(st)) status = WEXITSTATUS(st);
  else if (!hung && WIFSIGNALED(st)) status = 128 + WTERMSIG(st);
  terminal_mode(t, &t.canonical_after, &t.echo_after);
  close(t.master);
  t.master = -1;
  return status;
}

void resize(Terminal& t, int rows, int columns) {
  winsize w{};
  w.ws_row = static_cast<unsigned short>(rows);
  w.ws_col = static_cast<unsigned short>(columns);
  if (ioctl(t.master, TIOCSWINSZ, &w) != 0) throw std::runtime_error("TIOCSWINSZ");
}

void terminal_mode(const Terminal& t, bool* canonical, bool* echo) {
  // The pseudo-terminal's two sides share one mode.
  termios mode{};
  *canonical = *echo = false;
  if (tcgetattr(t.master, &mode) != 0) return;
  *canonical = (mode.c_lflag & ICANON) != 0;
  *echo = (mode.c_lflag & ECHO) != 0;
}

}  // namespace harness
