// A run of a program: its start, the words and the environment the shell
// handed over, the keyboard interrupt, and its end.
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "common/platform/host.h"

namespace telvarn {

volatile sig_atomic_t g_interrupt = 0;

namespace {

void note_interrupt(int) { g_interrupt = 1; }

// Descriptors 0 to 2 that the caller left closed are opened on /dev/null, so
// that no file the program opens can take their place: the dictionary would
// otherwise become standard output and receive the program's messages.
void fill_standard_descriptors() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    // The lowest free descriptor: this one, as those below it are open.
    int got = ::open("/dev/null", O_RDWR);
    if (got != fd) plat_exit(kErrTooManyFiles);
  }
}

}  // namespace

void plat_start() {
  fill_standard_descriptors();
  struct sigaction sa;
  std::memset(&sa, 0, sizeof sa);
  sa.sa_handler = note_interrupt;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = 0;  // no SA_RESTART: a read waiting at a prompt must return
  ::sigaction(SIGINT, &sa, nullptr);
  ::signal(SIGPIPE, SIG_IGN);
  // A file-size limit makes the write fail (EFBIG, disk full) instead of
  // ending the program, so that the failure is reported and rolled back.
  ::signal(SIGXFSZ, SIG_IGN);
  start_console_input();
}

std::vector<std::string> plat_arguments(int argc, char** argv) {
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i)
    if (argv[i][0] != '\0') args.emplace_back(argv[i]);
  return args;
}

std::vector<std::string> plat_environment(char** envp) {
  std::vector<std::string> env;
  for (char** p = envp; p != nullptr && *p != nullptr; ++p) {
    std::string s(*p);
    if (s.rfind("PATH=/", 0) == 0)
      for (std::size_t i = 5; i < s.size(); ++i)
        if (s[i] == ':') s[i] = ';';
    env.push_back(std::move(s));
  }
  return env;
}

bool plat_interrupted() { return g_interrupt != 0; }

void plat_clear_interrupt() { g_interrupt = 0; }

void plat_ignore_interrupts() { ::signal(SIGINT, SIG_IGN); }

void plat_exit(int status) {
  plat_terminal_end();
  // A file still being written over keeps only what was written into it, as
  // if it had been emptied at its open.
  finish_all_writing_over();
  ::_exit(status);
}

}  // namespace telvarn
