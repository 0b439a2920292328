// Child programs: one started with its output on a pipe for the program to
// read, its input a file in memory, and its end waited for.
#include <fcntl.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "common/platform/host.h"

extern char** environ;

namespace telvarn {

namespace {

// The program a name stands for along the host's PATH, found before it is
// started: a child that cannot run it could tell only by its exit status.
std::string find_on_path(const std::string& name) {
  if (name.find('/') != std::string::npos) return name;
  const char* path = std::getenv("PATH");
  std::string list = path != nullptr ? path : "/usr/bin:/bin";
  for (std::size_t start = 0; start <= list.size();) {
    std::size_t end = list.find(':', start);
    if (end == std::string::npos) end = list.size();
    std::string dir = list.substr(start, end - start);
    std::string candidate = (dir.empty() ? std::string(".") : dir) + "/" + name;
    struct stat st;
    if (::stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
        ::access(candidate.c_str(), X_OK) == 0)
      return candidate;
    start = end + 1;
  }
  return {};
}

}  // namespace

int plat_start_reader(const std::vector<std::string>& argv, Handle input, Handle* h,
                      int* child) {
  *h = kNoHandle;
  *child = -1;
  if (argv.empty()) return note_failure(kErrFileNotFound, 0);
  std::string program = find_on_path(argv[0]);
  if (program.empty()) return note_failure(kErrFileNotFound, 0);
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return plat_host_error(errno);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[1], kStdOutHandle);
  if (input != kNoHandle) posix_spawn_file_actions_adddup2(&actions, input, kStdInHandle);
  posix_spawn_file_actions_addopen(&actions, kStdErrHandle, "/dev/null", O_WRONLY, 0);
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_t pid = -1;
  int e = ::posix_spawn(&pid, program.c_str(), &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(fds[1]);
  if (e != 0) {
    ::close(fds[0]);
    return e == ENOENT ? kErrFileNotFound : plat_host_error(e);
  }
  *h = fds[0];
  *child = int(pid);
  return 0;
}

int plat_memory_file(std::string_view bytes, Handle* h) {
  *h = kNoHandle;
  int fd = ::memfd_create("telvarn", MFD_CLOEXEC);
  if (fd < 0) return plat_host_error(errno);
  int e = plat_write(fd, bytes.data(), bytes.size());
  if (e == 0 && ::lseek(fd, 0, SEEK_SET) != 0) e = plat_host_error(errno);
  if (e != 0) {
    ::close(fd);
    return e;
  }
  note_regular(fd, true);
  *h = fd;
  return 0;
}

int plat_wait_child(int child, int* status) {
  int raw = 0;
  if (retry_interrupted([&] { return ::waitpid(pid_t(child), &raw, 0); }) < 0)
    return plat_host_error(errno);
  *status = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
  return 0;
}

}  // namespace telvarn
