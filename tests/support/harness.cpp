/*
 * Runs a program with its three standard streams on pipes and offers the file and byte helpers
 * that tests use around such a run. The environment and command line are settled before the fork,
 * so the child only redirects, changes directory and executes. The parent then feeds input and
 * collects both outputs in one poll loop, which ends when both outputs close or the deadline
 * passes, and turns the child's wait status into a number.
 */
#include "tests/support/harness.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <sstream>
#include <stdexcept>

namespace harness {

namespace fs = std::filesystem;

namespace {

constexpr const char* kValgrind = "/usr/bin/valgrind";
// Valgrind's own start costs a second or so, and the program runs some
// twenty times slower.
constexpr int kValgrindTimeoutFactor = 10;

bool starts_with(const std::string& s, const char* prefix) {
  return s.rfind(prefix, 0) == 0;
}

// A file that cannot be opened or holds fewer than four bytes leaves the stream failed and gives
// false, as does a script.
bool is_elf(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  char magic[4] = {};
  f.read(magic, 4);
  return f && magic[0] == 0x7f && magic[1] == 'E' && magic[2] == 'L' && magic[3] == 'F';
}

// Whether this run goes under valgrind: see the header.
bool under_valgrind(const std::string& exe, const Options& options,
                    const std::vector<std::string>& env) {
  if (!valgrind_mode() || options.no_valgrind || options.interrupt_when_waiting) return false;
  // This looks at the finished environment, so an inherited LD_PRELOAD counts as much as one the
  // test passed.
  for (const auto& e : env)
    if (starts_with(e, "LD_PRELOAD=")) return false;
  for (const char* system : {"/bin/", "/sbin/", "/usr/"})
    if (starts_with(exe, system)) return false;
  return is_elf(exe);
}

// Whether process `pid` sleeps waiting for its standard input, as the kernel
// shows it: /proc/PID/syscall gives the number and arguments of the call a
// sleeping process is in ("running", or -1 outside a call, otherwise).
bool waits_for_input(pid_t pid) {
  std::ifstream f("/proc/" + std::to_string(pid) + "/syscall");
  long call = -1;
  std::string first_argument;
  // For a process that is not asleep the file says "running", which does not parse as a number, so
  // the answer is false.
  if (!(f >> call >> first_argument)) return false;
  if (call == SYS_read) return first_argument == "0x0";
  // The first argument of these calls is not a descriptor, so any such sleep counts as waiting for
  // input.
  return call == SYS_pselect6 || call == SYS_ppoll;
}

// waitpid for our own child, again after an interrupted wait.
int wait_for_child(pid_t pid) {
  int st = 0;
  while (waitpid(pid, &st, 0) != pid)
    if (errno != EINTR) throw std::runtime_error(std::string("waitpid: ") + std::strerror(errno));
  return st;
}

// A descriptor of -1 stands for one never opened or already closed, and is skipped.
void close_all(std::initializer_list<int> fds) {
  for (int fd : fds)
    if (fd >= 0) close(fd);
}

}  // namespace

bool valgrind_mode() {
  const char* v = std::getenv("TELVARN_VALGRIND");
  return v != nullptr && std::string(v) == "1";
}

Run run(const std::string& exe, const std::vector<std::string>& args,
        const std::string& cwd, const Options& options) {
  int in[2] = {-1, -1}, out[2] = {-1, -1}, err[2] = {-1, -1};
  if (pipe(in) != 0 || pipe(out) != 0 || pipe(err) != 0) {
    // Saved first, because the closes may overwrite errno.
    int e = errno;
    close_all({in[0], in[1], out[0], out[1], err[0], err[1]});
    throw std::runtime_error(std::string("pipe: ") + std::strerror(e));
  }
  std::vector<std::string> env = options.env;
  if (options.inherit_env)
    for (char** e = environ; *e != nullptr; ++e) env.emplace_back(*e);
  if (env.empty() && !options.inherit_env) env.push_back("TELVARN_TEST=1");
  for (const auto& e : options.extra_env) env.push_back(e);
  const bool valgrind = under_valgrind(exe, options, env);
  std::vector<std::string> command;
  if (valgrind) command = {kValgrind, "--error-exitcode=99", "-q", "--leak-check=no"};
  command.push_back(exe);
  command.insert(command.end(), args.begin(), args.end());
  // The default of 60 seconds becomes 600 under valgrind.
  const int timeout_seconds = options.timeout_seconds * (valgrind ? kValgrindTimeoutFactor : 1);

  pid_t pid = fork();
  if (pid < 0) {
    int e = errno;
    close_all({in[0], in[1], out[0], out[1], err[0], err[1]});
    throw std::runtime_error(std::string("fork: ") + std::strerror(e));
  }
  if (pid == 0) {
    dup2(in[0], 0);
    dup2(out[1], 1);
    dup2(err[1], 2);
    // A copy of in[1] left in the child would keep its own standard input from ever reaching end
    // of file.
    for (int fd : {in[0], in[1], out[0], out[1], err[0], err[1]}) close(fd);
    if (chdir(cwd.c_str()) != 0) _exit(126);
    // An ignored signal stays ignored across execve, and an earlier run leaves SIGPIPE ignored in
    // the parent.
    signal(SIGPIPE, SIG_DFL);
    std::vector<char*> argv;
    for (const auto& a : command) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (const auto& e : env) envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
    execve(command.front().c_str(), argv.data(), envp.data());
    _exit(127);
  }
  // The child's ends must go: an out[1] or err[1] still open here would keep the reads below from
  // seeing end of file, and each run would last until its deadline.
  close(in[0]);
  close(out[1]);
  close(err[1]);
  // A program that exits without reading its input then makes write fail with EPIPE instead of
  // killing the test. The setting stays for the whole process.
  signal(SIGPIPE, SIG_IGN);
  // A blocking write of a large input could stall here while the program stalls on a full output
  // pipe that nobody drains.
  fcntl(in[1], F_SETFL, O_NONBLOCK);

  Run r;
  std::size_t sent = 0;
  const bool hold_input = options.interrupt_when_waiting || options.hold_input;
  bool interrupted = false;
  if (options.input.empty() && !hold_input) {
    close(in[1]);
    in[1] = -1;
  }
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeout_seconds);
  bool out_open = true, err_open = true;
  // The loop waits for the outputs to close, not for the program to exit, so a descendant that
  // holds them open prolongs it.
  while (out_open || err_open) {
    pollfd fds[3];
    int n = 0;
    int out_i = -1, err_i = -1, in_i = -1;
    if (out_open) { fds[n] = {out[0], POLLIN, 0}; out_i = n++; }
    if (err_open) { fds[n] = {err[0], POLLIN, 0}; err_i = n++; }
    if (in[1] >= 0 && sent < options.input.size()) { fds[n] = {in[1], POLLOUT, 0}; in_i = n++; }
    int left = int(std::chrono::duration_cast<std::chrono::milliseconds>(
                       deadline - std::chrono::steady_clock::now()).count());
    // What was read before the timeout stays in the result.
    if (left <= 0) {
      kill(pid, SIGKILL);
      wait_for_child(pid);
      close_all({in[1], out[0], err[0]});
      r.status = -1;
      return r;
    }
    // Until the interrupt is sent, look at the program's state again every
    // few milliseconds.
    const bool watch = options.interrupt_when_waiting && !interrupted;
    int wait = watch ? std::min(left, 5) : left;
    if (poll(fds, nfds_t(n), wait) < 0 && errno != EINTR)
      throw std::runtime_error(std::string("poll: ") + std::strerror(errno));
    char buf[65536];
    // Takes at most one buffer per round. A hang-up also leads to a read, so bytes still in the
    // pipe are collected before a read of 0 marks the stream closed.
    auto drain = [&](int idx, int fd, std::string& dest, bool& open) {
      if (idx < 0 || !(fds[idx].revents & (POLLIN | POLLHUP | POLLERR))) return;
      ssize_t k = read(fd, buf, sizeof buf);
      if (k > 0) dest.append(buf, std::size_t(k));
      else if (k == 0 || errno != EINTR) open = false;
    };
    drain(out_i, out[0], r.out, out_open);
    drain(err_i, err[0], r.err, err_open);
    if (watch && waits_for_input(pid)) {
      kill(pid, SIGINT);
      interrupted = true;
    }
    if (in_i >= 0 && (fds[in_i].revents & (POLLOUT | POLLERR | POLLHUP))) {
      ssize_t k = write(in[1], options.input.data() + sent, options.input.size() - sent);
      if (k > 0) sent += std::size_t(k);
      // On any other error, such as EPIPE, the rest counts as sent, so the run goes on without it.
      if (k < 0 && errno != EAGAIN && errno != EINTR) sent = options.input.size();
      if (sent == options.input.size() && !hold_input) {
        close(in[1]);
        in[1] = -1;
      }
    }
  }
  // Still open when input was held, or when the outputs closed before all of it was taken.
  if (in[1] >= 0) close(in[1]);
  close(out[0]);
  close(err[0]);
  int st = wait_for_child(pid);
  // An exit with 3 gives 3; death by SIGSEGV, signal 11, gives 139.
  if (WIFEXITED(st)) r.status = WEXITSTATUS(st);
  else if (WIFSIGNALED(st)) r.status = 128 + WTERMSIG(st);
  return r;
}

TempDir::TempDir() {
  std::string tmpl = (fs::temp_directory_path() / "telvarn-test-XXXXXX").string();
  // mkdtemp writes the chosen name over the X's, so it needs a writable, null-ended copy.
  std::vector<char> buf(tmpl.begin(), tmpl.end());
  buf.push_back('\0');
  if (mkdtemp(buf.data()) == nullptr) throw std::runtime_error("mkdtemp");
  path = buf.data();
}

TempDir::~TempDir() {
  // With an error code, a failed removal is ignored rather than thrown from the destructor.
  std::error_code ec;
  fs::remove_all(path, ec);
}

void write_file(const std::string& path, const std::string& bytes) {
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  f.write(bytes.data(), std::streamsize(bytes.size()));
  if (!f) throw std::runtime_error("cannot write " + path);
}

std::string read_file(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  if (!f) throw std::runtime_error("cannot read " + path);
  std::ostringstream s;
  // An empty file sets the fail bit on `s`, but the result is still the empty string.
  s << f.rdbuf();
  return s.str();
}

bool file_exists(const std::string& path) {
  struct stat st;
  // lstat does not follow links, so a dangling symbolic link counts as existing.
  return lstat(path.c_str(), &st) == 0;
}

std::map<std::string, std::string> files_in(const std::string& dir) {
  std::map<std::string, std::string> files;
  for (const auto& e : fs::recursive_directory_iterator(dir))
    if (e.is_regular_file())
      files[fs::relative(e.path(), dir).string()] = read_file(e.path().string());
  return files;
}

std::string crlf_lines(const std::vector<std::string>& lines) {
  std::string s;
  for (const auto& l : lines) s += l + "\r\n";
  return s;
}

// An empty list gives the Ctrl-Z alone.
std::string word_list(const std::vector<std::string>& entries) {
  return crlf_lines(entries) + "\x1a";
}

std::string visible(const std::string& bytes) {
  std::string s;
  // Unsigned, so that a byte such as 0xE9 compares above 0x7f and prints as <E9>.
  for (unsigned char c : bytes) {
    if (c == '\r') s += "<CR>";
    else if (c == '\n') s += "<LF>\n";
    else if (c == 0x1a) s += "<^Z>";
    else if (c < 0x20 || c >= 0x7f) {
      char h[8];
      std::snprintf(h, sizeof h, "<%02X>", c);
      s += h;
    } else s += char(c);
  }
  return s;
}

}  // namespace harness
