// The host side of the platform layer: POSIX calls and errno mapping.
#include "common/platform.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <malloc.h>
// The C library's account of the processor; its header is C that GCC's C++
// takes and clang's does not.
#if defined(__x86_64__) && defined(__GLIBC__) && !defined(__clang__) && \
    __has_include(<sys/platform/x86.h>)
#define TELVARN_LIBRARY_CPU_FEATURES 1
#include <sys/platform/x86.h>
#endif
#include <sched.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <sys/file.h>
#include <poll.h>
#include <sys/mman.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "common/platform_host.h"

extern char** environ;

namespace telvarn {

namespace {

volatile sig_atomic_t g_interrupt = 0;
// A terminal in its normal mode ends a typed line with LF; the console's
// lines end with CR.
bool g_input_is_terminal = false;
bool g_input_after_cr = false;   // the last byte typed was CR
bool g_input_owes_lf = false;         // the LF of a CR LF did not fit

// Descriptors known to be regular files, whose reads never wait: set when
// the file is opened, cleared when it is closed.
constexpr int kKnownDescriptors = 1024;
bool g_regular[kKnownDescriptors] = {};

// Files written over: a regular file that held bytes when it was opened to
// be written is not emptied then.  What the program writes is compared with
// the old bytes at the same place, and as long as the two agree nothing is
// written at all; at the first byte that differs the file is cut there, and
// from then on written on as an emptied file is.  At its close, or when the
// program ends with it still open, it is cut to the bytes given it.  So
// whenever the program ends, killed or not, the file holds its old bytes or a
// beginning of its new ones, and never new bytes with old ones after them.
// Emptying it at the open costs far more than the writing: ext4 writes a file
// emptied and written again out at its close, and the next run's emptying
// then waits for that write to finish; a list written again as it stood is
// not written at all.
struct WrittenOver {
  bool active = false;
  std::int64_t old_length = 0;   // the file's length at the open
  std::int64_t given = 0;        // bytes given so far, every one equal to the old
  Handle old_bytes = kNoHandle;  // the file open for reading; none: cut at the first write
};
// By descriptor.
WrittenOver g_written_over[kKnownDescriptors];
int g_files_written_over = 0;

void note_interrupt(int) { g_interrupt = 1; }

bool is_ascii_letter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

char fold(char c) { return (c >= 'A' && c <= 'Z') ? char(c + 0x20) : c; }

bool equal_ignoring_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (fold(a[i]) != fold(b[i])) return false;
  return true;
}

bool exists(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0;
}

bool is_directory(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The DOS spelling turned into a host spelling: "\" becomes "/" and a
// leading drive prefix is dropped.
std::string host_spelling(std::string_view name) {
  if (name.size() >= 2 && is_ascii_letter(name[0]) && name[1] == ':')
    name.remove_prefix(2);
  std::string path(name);
  for (char& c : path)
    if (c == '\\') c = '/';
  return path;
}

// The entry of `dir` that equals `component` ignoring case; the first in
// byte order when several do.  Empty when none does.
std::string match_in_directory(const std::string& dir,
                               const std::string& component) {
  DIR* d = ::opendir(dir.empty() ? "." : dir.c_str());
  if (d == nullptr) return {};
  std::string best;
  while (struct dirent* e = ::readdir(d)) {
    std::string_view entry(e->d_name);
    if (entry == "." || entry == "..") continue;
    if (!equal_ignoring_case(entry, component)) continue;
    if (best.empty() || entry < std::string_view(best)) best = entry;
  }
  ::closedir(d);
  return best;
}

std::string resolve(std::string_view name) {
  std::string path = host_spelling(name);
  if (path.empty() || exists(path)) return path;
  std::string out;
  std::size_t i = 0;
  if (path[0] == '/') {
    out = "/";
    i = 1;
  }
  while (i <= path.size()) {
    std::size_t slash = path.find('/', i);
    if (slash == std::string::npos) slash = path.size();
    std::string component = path.substr(i, slash - i);
    bool last = slash == path.size();
    if (!component.empty() && component != "." && component != "..") {
      std::string exact = out + component;
      if (!exists(exact)) {
        std::string match = match_in_directory(out, component);
        if (match.empty()) return out + path.substr(i);  // nothing to match
        component = match;
      }
    }
    out += component;
    if (last) break;
    out += '/';
    i = slash + 1;
  }
  return out;
}

std::string directory_of(const std::string& path) {
  std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

// The last failure of this thread: the number it was reported as and the
// host's cause, 0 where the platform itself refused.
thread_local int t_failure_number = 0;
thread_local int t_failure_cause = 0;

// Notes a failure and returns its number.
int failure(int number, int cause) {
  t_failure_number = number;
  t_failure_cause = cause;
  return number;
}

int suite_number(int e, const std::string& path) {
  switch (e) {
    case ENOENT:
      return is_directory(directory_of(path)) ? kErrFileNotFound
                                              : kErrPathNotFound;
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP:
      return kErrPathNotFound;
    case EMFILE:
    case ENFILE:
      return kErrTooManyFiles;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
    case ETXTBSY:
    case EWOULDBLOCK:
      return kErrAccessDenied;
    case ENOSPC:
    case EFBIG:
      return kErrDiskFull;
    case ENOMEM:
      return kErrNoMemory;
    case EINTR:
      return kErrInterrupted;
    default:
      return e;
  }
}

int map_errno(int e, const std::string& path) {
  if (e == 0) return 0;
  return failure(suite_number(e, path), e);
}

int map_errno(int e) { return map_errno(e, std::string(".")); }

void stop_writing_over(Handle h) {
  WrittenOver& w = g_written_over[h];
  if (w.old_bytes != kNoHandle) ::close(w.old_bytes);
  w = WrittenOver{};
  --g_files_written_over;
}

int cut_file(Handle h, std::int64_t length) {
  while (::ftruncate(h, off_t(length)) != 0)
    if (errno != EINTR) return map_errno(errno);
  return 0;
}

// Cuts a file written over to the bytes given it.  Only a cut that succeeds
// ends the file's record: the end of the program tries a failed one again.
int cut_old_bytes(Handle h) {
  WrittenOver& w = g_written_over[h];
  if (w.given < w.old_length)
    if (int e = cut_file(h, w.given)) return e;
  stop_writing_over(h);
  return 0;
}

// How many of the n bytes at `p` agree with the old bytes where they go, up
// to the old end.  Old bytes that cannot be read agree with nothing: the file
// is then cut where they begin.
std::size_t agreeing_bytes(WrittenOver& w, const unsigned char* p, std::size_t n) {
  if (w.old_bytes == kNoHandle) return 0;
  unsigned char old[4096];
  std::size_t same = 0;
  while (same < n) {
    std::size_t want = n - same < sizeof old ? n - same : sizeof old;
    ssize_t got = ::pread(w.old_bytes, old, want, off_t(w.given + std::int64_t(same)));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return same;
    std::size_t k = 0;
    while (k < std::size_t(got) && old[k] == p[same + k]) ++k;
    same += k;
    if (k < std::size_t(got)) return same;
  }
  return same;
}

// Writes all n bytes, finishing partial writes.
int write_all(Handle h, const void* buf, std::size_t n) {
  const char* p = static_cast<const char*>(buf);
  while (n > 0) {
    if (g_interrupt) return kErrInterrupted;
    ssize_t r = ::write(h, p, n);
    if (r > 0) {
      p += r;
      n -= std::size_t(r);
    } else if (r == 0) {
      return failure(kErrDiskFull, 0);
    } else if (errno != EINTR) {
      return map_errno(errno);
    }
  }
  return 0;
}

// A write to a file written over: the bytes that agree with the old ones
// are only counted; the rest go in once the old bytes from the first that
// differs on are cut off.  Until the cut has succeeded the file holds its old
// bytes unchanged.
int write_over(Handle h, const unsigned char* p, std::size_t n) {
  WrittenOver& w = g_written_over[h];
  std::size_t same = agreeing_bytes(w, p, n);
  if (same == n) {
    w.given += std::int64_t(n);
    return 0;
  }
  std::int64_t from = w.given + std::int64_t(same);
  if (::lseek(h, off_t(from), SEEK_SET) < 0) return map_errno(errno);
  if (from < w.old_length)
    if (int e = cut_file(h, from)) return e;
  stop_writing_over(h);
  return write_all(h, p + same, n - same);
}

// Notes an existing file that is to be written over, and opens it a second
// time for reading, so that its old bytes can be compared with the new.
// When that open fails or finds another file, the old bytes go at the first
// write.  The file is marked as changed now, as emptying it would mark it,
// since it may end with its bytes as they were.
void start_writing_over(Handle fd, const std::string& path, const struct stat& st) {
  WrittenOver& w = g_written_over[fd];
  w.active = true;
  w.old_length = std::int64_t(st.st_size);
  ++g_files_written_over;
  int reader = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  struct stat rs;
  if (reader >= 0 && ::fstat(reader, &rs) == 0 && rs.st_dev == st.st_dev &&
      rs.st_ino == st.st_ino)
    w.old_bytes = reader;
  else if (reader >= 0)
    ::close(reader);
  const struct timespec now[2] = {{0, UTIME_OMIT}, {0, UTIME_NOW}};
  (void)::futimens(fd, now);
}

// Opens a host path, retrying a signal that is not the keyboard interrupt.
// `looked`, when given, gets what the host says of the file opened.
int open_path(const std::string& path, int flags, Handle* h, struct stat* looked = nullptr) {
  for (;;) {
    if (g_interrupt) return kErrInterrupted;
    int fd = ::open(path.c_str(), flags | O_CLOEXEC, 0666);
    if (fd >= 0) {
      // Whether reads of it may wait (see wait_for_input).  A file that
      // cannot be looked at is not opened: its error is the open's, and a
      // file this open made goes again.  A create that may have found an
      // existing file leaves the look to its caller, which makes its own.
      struct stat st;
      bool known = ::fstat(fd, &st) == 0;
      const bool made = (flags & (O_CREAT | O_EXCL)) == (O_CREAT | O_EXCL);
      if (!known && (made || (flags & O_CREAT) == 0)) {
        int e = map_errno(errno, path);
        ::close(fd);
        if (made) ::unlink(path.c_str());
        return e;
      }
      if (fd < kKnownDescriptors) g_regular[fd] = known && S_ISREG(st.st_mode);
      if (looked != nullptr) *looked = st;
      *h = fd;
      return 0;
    }
    if (errno != EINTR) return map_errno(errno, path);
  }
}


// Waits until a descriptor has input (a regular file always has, and is not
// waited for), or a Ctrl-C comes.  The interrupt is held back from the test of its flag until
// the wait has begun, so that one arriving in between ends the wait instead
// of being noticed only after the next keystroke.
int wait_for_input(Handle h) {
  if (h >= 0 && h < kKnownDescriptors && g_regular[h]) return g_interrupt ? kErrInterrupted : 0;
  sigset_t interrupt, before;
  sigemptyset(&interrupt);
  sigaddset(&interrupt, SIGINT);
  ::sigprocmask(SIG_BLOCK, &interrupt, &before);
  sigset_t during = before;
  sigdelset(&during, SIGINT);
  int e = 0;
  for (;;) {
    if (g_interrupt) {
      e = kErrInterrupted;
      break;
    }
    struct pollfd p = {h, POLLIN, 0};
    int r = ::ppoll(&p, 1, nullptr, &during);
    // Ready, at its end, or in error: the read itself tells which.
    if (r > 0) break;
    if (r < 0 && errno != EINTR) break;
  }
  ::sigprocmask(SIG_SETMASK, &before, nullptr);
  return e;
}

// Reads what was typed at a terminal.  Its Enter key gives CR in raw mode
// and LF in the terminal's normal mode; either reaches the program as the
// console's CR LF, so that a line read ends without waiting for more input.
// An LF right after a CR is the second half of a typed CR LF and goes.
// At most half the buffer is read, at its top, so that every byte can grow
// to two in front of it.
int read_terminal(unsigned char* buf, std::size_t n, std::size_t* got) {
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
    ssize_t r;
    for (;;) {
      if (int e = wait_for_input(kStdInHandle)) return e;
      r = ::read(kStdInHandle, typed, want);
      if (r >= 0) break;
      if (errno != EINTR) return map_errno(errno);
    }
    if (r == 0) break;  // end of input
    for (std::size_t i = 0; i < std::size_t(r); ++i) {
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

}  // namespace

int plat_host_error(int e, const std::string& path) { return map_errno(e, path); }

int plat_host_error(int e) { return map_errno(e); }

std::string plat_directory_of(const std::string& host_path) { return directory_of(host_path); }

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
  g_input_is_terminal = ::isatty(kStdInHandle) == 1;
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

std::string plat_host_path(std::string_view name) { return resolve(name); }

namespace {

// Opens a host path for reading as a text file: a directory is refused
// with 5, from the look the open has already taken.
int open_text_for_reading(const std::string& path, Handle* h) {
  *h = kNoHandle;
  Handle fd = kNoHandle;
  struct stat st;
  if (int e = open_path(path, O_RDONLY, &fd, &st)) return e;
  if (S_ISDIR(st.st_mode)) {
    ::close(fd);
    return failure(kErrAccessDenied, EISDIR);
  }
  *h = fd;
  return 0;
}

}  // namespace

int plat_open_read(std::string_view name, Handle* h) {
  return open_text_for_reading(resolve(name), h);
}

int plat_create(std::string_view name, const FileId* keep, std::size_t nkeep,
                Handle* h) {
  *h = kNoHandle;
  std::string path = resolve(name);
  Handle fd = kNoHandle;
  // Not O_TRUNC: the file is emptied only once it is known not to be one
  // that the program is reading.
  if (int e = open_path(path, O_WRONLY | O_CREAT, &fd)) return e;
  struct stat st;
  if (::fstat(fd, &st) != 0) {
    int e = map_errno(errno);
    ::close(fd);
    return e;
  }
  if (S_ISDIR(st.st_mode)) {
    ::close(fd);
    return failure(kErrAccessDenied, EISDIR);
  }
  FileId id{std::uint64_t(st.st_dev), std::uint64_t(st.st_ino)};
  for (std::size_t i = 0; i < nkeep; ++i) {
    if (keep[i] == id) {
      ::close(fd);
      return failure(kErrAccessDenied, 0);
    }
  }
  if (S_ISREG(st.st_mode) && st.st_size != 0) {
    if (fd < kKnownDescriptors) {
      start_writing_over(fd, path, st);
    } else if (::ftruncate(fd, 0) != 0) {
      int e = map_errno(errno);
      ::close(fd);
      return e;
    }
  }
  *h = fd;
  return 0;
}

int plat_open_update(std::string_view name, Handle* h) {
  *h = kNoHandle;
  std::string path = resolve(name);
  Handle fd = kNoHandle;
  if (int e = open_path(path, O_RDWR, &fd)) return e;
  struct stat st;
  int e = 0;
  if (::fstat(fd, &st) != 0)
    e = map_errno(errno);
  else if (!S_ISREG(st.st_mode))
    e = failure(kErrAccessDenied, 0);
  // Held by another run: EWOULDBLOCK, access denied.  Any other failure of
  // the lock (no locks left, an I/O error) keeps its own number.
  while (e == 0 && ::flock(fd, LOCK_EX | LOCK_NB) != 0)
    if (errno != EINTR || g_interrupt) e = map_errno(errno);
  if (e != 0) {
    ::close(fd);
    return e;
  }
  *h = fd;
  return 0;
}

int plat_create_exclusive(const std::string& host_path, Handle* h) {
  *h = kNoHandle;
  return open_path(host_path, O_RDWR | O_CREAT | O_EXCL, h);
}

int plat_open_host(const std::string& host_path, Handle* h) {
  *h = kNoHandle;
  return open_path(host_path, O_RDONLY, h);
}

int plat_open_read_host(const std::string& host_path, Handle* h) {
  return open_text_for_reading(host_path, h);
}

std::string plat_program_directory() {
  char target[4096];
  ssize_t n = ::readlink("/proc/self/exe", target, sizeof target);
  if (n <= 0 || std::size_t(n) >= sizeof target) return {};
  std::string path(target, std::size_t(n));
  if (path[0] != '/') return {};
  return directory_of(path);
}

int plat_remove_host(const std::string& host_path) {
  if (::unlink(host_path.c_str()) != 0) return map_errno(errno, host_path);
  return 0;
}

int plat_sync_directory(const std::string& directory) {
  Handle fd = kNoHandle;
  if (int e = open_path(directory, O_RDONLY | O_DIRECTORY, &fd)) return e;
  int e = 0;
  while (::fsync(fd) != 0) {
    if (errno == EINTR && !g_interrupt) continue;
    e = map_errno(errno);
    break;
  }
  if (::close(fd) != 0 && e == 0 && errno != EINTR) e = map_errno(errno);
  return e;
}

int plat_lock_shared(Handle h) {
  for (;;) {
    if (g_interrupt) return kErrInterrupted;
    if (::flock(h, LOCK_SH) == 0) return 0;
    switch (errno) {
      case EINTR:
        continue;  // a Ctrl-C ends the wait at the test above
      case ENOLCK:
      case EINVAL:
      case EOPNOTSUPP:
        return 0;  // no locks here, so no update running either
      default:
        return map_errno(errno);
    }
  }
}

// ---- the entries of a directory, reached through the directory ---------------

namespace {

bool is_own_regular_file(const struct stat& st) {
  return S_ISREG(st.st_mode) && st.st_uid == ::geteuid();
}

FileId id_of(const struct stat& st) {
  return FileId{std::uint64_t(st.st_dev), std::uint64_t(st.st_ino)};
}

// A descriptor opened here is a regular file, whose reads never wait.
void note_regular(Handle fd) {
  if (fd < kKnownDescriptors) g_regular[fd] = true;
}

// What stands at `name` in `dir`, looked at without following a link: the
// look itself never opens anything.
int look_at_entry(Handle dir, const char* name, struct stat* st, bool* there) {
  *there = false;
  if (::fstatat(dir, name, st, AT_SYMLINK_NOFOLLOW) == 0) {
    *there = true;
    return 0;
  }
  return errno == ENOENT ? 0 : map_errno(errno);
}

// Gives the unnamed file open as `fd` the name `name` in `dir`: through its
// entry under /proc, or, where /proc is not there, through the descriptor
// itself (which the host allows only to some).  A name taken fails.
int link_unnamed(Handle fd, Handle dir, const char* name) {
  char path[32];
  std::snprintf(path, sizeof path, "/proc/self/fd/%d", fd);
  for (;;) {
    if (::linkat(AT_FDCWD, path, dir, name, AT_SYMLINK_FOLLOW) == 0) return 0;
    if (errno == EINTR && !g_interrupt) continue;
    if (errno == ENOENT && ::linkat(fd, "", dir, name, AT_EMPTY_PATH) == 0) return 0;
    return map_errno(errno);
  }
}

// An unnamed file in `dir`, readable by the running user alone; *unnamed
// is false when the host makes none there.
int open_unnamed(Handle dir, Handle* fd, bool* unnamed) {
  *unnamed = true;
  for (;;) {
    if (g_interrupt) return kErrInterrupted;
    *fd = ::openat(dir, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (*fd >= 0) return 0;
    if (errno == EINTR) continue;
    if (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL) {
      *unnamed = false;
      return 0;
    }
    return map_errno(errno);
  }
}

// A new file at `name` in `dir`, readable by the running user alone.
int open_new_entry(Handle dir, const char* name, Handle* fd) {
  for (;;) {
    if (g_interrupt) return kErrInterrupted;
    *fd = ::openat(dir, name, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (*fd >= 0) return 0;
    if (errno != EINTR) return map_errno(errno);
  }
}

}  // namespace

int plat_open_directory(const std::string& host_path, Handle* dir) {
  *dir = kNoHandle;
  return open_path(host_path, O_RDONLY | O_DIRECTORY, dir);
}

int plat_open_own_entry(Handle dir, const char* name, EntryKind* kind, Handle* h, FileId* id) {
  *kind = EntryKind::kNone;
  *h = kNoHandle;
  struct stat looked;
  bool there = false;
  if (int e = look_at_entry(dir, name, &looked, &there)) return e;
  if (!there) return 0;
  *kind = EntryKind::kOther;
  if (!is_own_regular_file(looked)) return 0;
  Handle fd = kNoHandle;
  for (;;) {
    if (g_interrupt) return kErrInterrupted;
    fd = ::openat(dir, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd >= 0) break;
    if (errno == EINTR) continue;
    if (errno == ENOENT) {
      *kind = EntryKind::kNone;  // gone since the look
      return 0;
    }
    // Changed since the look into something that is not ours (a link, a
    // FIFO), or ours but closed to us: not ours to open.
    if (errno == ELOOP || errno == ENXIO || errno == EACCES || errno == EPERM ||
        errno == EWOULDBLOCK)
      return 0;
    return map_errno(errno);
  }
  struct stat st;
  if (::fstat(fd, &st) != 0) {
    int e = map_errno(errno);
    ::close(fd);
    return e;
  }
  if (!is_own_regular_file(st) || !(id_of(st) == id_of(looked))) {
    ::close(fd);
    return 0;
  }
  note_regular(fd);
  *kind = EntryKind::kOwnFile;
  *h = fd;
  *id = id_of(st);
  return 0;
}

int plat_directory_holds(Handle dir, const FileId& id, const char* name, bool* holds) {
  *holds = false;
  struct stat named;
  bool there = false;
  if (name != nullptr) {
    if (int e = look_at_entry(dir, name, &named, &there)) return e;
    if (there && S_ISREG(named.st_mode) && id_of(named) == id) {
      *holds = true;
      return 0;
    }
  }
  // The scan reads through a copy of the handle, which closedir releases.
  Handle copy = ::fcntl(dir, F_DUPFD_CLOEXEC, 3);
  if (copy < 0) return map_errno(errno);
  DIR* d = ::fdopendir(copy);
  if (d == nullptr) {
    int e = map_errno(errno);
    ::close(copy);
    return e;
  }
  ::rewinddir(d);
  int e = 0;
  // Every entry is looked at, not only those whose number in the listing
  // matches: some file systems list other numbers than they give the files.
  for (;;) {
    errno = 0;
    struct dirent* entry = ::readdir(d);
    if (entry == nullptr) {
      if (errno != 0) e = map_errno(errno);
      break;
    }
    struct stat st;
    bool listed = false;
    if (look_at_entry(dir, entry->d_name, &st, &listed) == 0 && listed && S_ISREG(st.st_mode) &&
        id_of(st) == id) {
      *holds = true;
      break;
    }
  }
  ::closedir(d);
  return e;
}

int plat_create_entry(Handle dir, const char* name, const void* head, std::size_t n, Handle* h,
                      FileId* id) {
  *h = kNoHandle;
  Handle fd = kNoHandle;
  bool unnamed = true;
  if (int e = open_unnamed(dir, &fd, &unnamed)) return e;
  if (!unnamed)
    if (int e = open_new_entry(dir, name, &fd)) return e;
  note_regular(fd);
  struct stat st {};
  int e = ::fstat(fd, &st) == 0 ? 0 : map_errno(errno);
  if (e == 0) e = plat_write(fd, head, n);
  if (e == 0) e = plat_sync(fd);
  if (e == 0 && unnamed) e = link_unnamed(fd, dir, name);
  if (e != 0) {
    plat_close(fd);
    // An unnamed file goes with its descriptor; a named one is removed,
    // once it is known to be the one made here.
    if (!unnamed && st.st_ino != 0) plat_remove_entry(dir, name, id_of(st));
    return e;
  }
  *h = fd;
  *id = id_of(st);
  return 0;
}

int plat_remove_entry(Handle dir, const char* name, const FileId& id) {
  struct stat st;
  bool there = false;
  if (int e = look_at_entry(dir, name, &st, &there)) return e;
  if (!there) return 0;
  if (!(id_of(st) == id)) return kErrAccessDenied;
  if (::unlinkat(dir, name, 0) != 0 && errno != ENOENT) return map_errno(errno);
  return 0;
}

int plat_sync_entries(Handle dir) {
  for (;;) {
    if (::fsync(dir) == 0) return 0;
    if (errno != EINTR) return map_errno(errno);
    if (g_interrupt) return kErrInterrupted;
  }
}

int plat_read(Handle h, void* buf, std::size_t n, std::size_t* got) {
  *got = 0;
  if (h == kStdInHandle && g_input_is_terminal)
    return read_terminal(static_cast<unsigned char*>(buf), n, got);
  for (;;) {
    if (int e = wait_for_input(h)) return e;
    ssize_t r = ::read(h, buf, n);
    if (r >= 0) {
      *got = std::size_t(r);
      return 0;
    }
    if (errno != EINTR) return map_errno(errno);
  }
}

int plat_read_at(Handle h, std::int64_t offset, void* buf, std::size_t n, std::size_t* got) {
  *got = 0;
  for (;;) {
    if (g_interrupt) return kErrInterrupted;
    ssize_t r = ::pread(h, buf, n, off_t(offset));
    if (r >= 0) {
      *got = std::size_t(r);
      return 0;
    }
    if (errno != EINTR) return map_errno(errno);
  }
}

int plat_write(Handle h, const void* buf, std::size_t n) {
  if (h >= 0 && h < kKnownDescriptors && g_written_over[h].active) {
    if (g_interrupt) return kErrInterrupted;
    return write_over(h, static_cast<const unsigned char*>(buf), n);
  }
  return write_all(h, buf, n);
}

int plat_seek(Handle h, std::int64_t offset) {
  if (g_interrupt) return kErrInterrupted;
  if (::lseek(h, off_t(offset), SEEK_SET) < 0) return map_errno(errno);
  return 0;
}

int plat_sync(Handle h) {
  for (;;) {
    if (::fsync(h) == 0) return 0;
    if (errno != EINTR) return map_errno(errno);
    if (g_interrupt) return kErrInterrupted;
  }
}

int plat_sync_data(Handle h) {
  for (;;) {
    if (::fdatasync(h) == 0) return 0;
    if (errno != EINTR) return map_errno(errno);
    if (g_interrupt) return kErrInterrupted;
  }
}

void plat_start_sync(Handle h, std::int64_t offset, std::int64_t length) {
#if defined(__linux__)
  (void)::sync_file_range(h, off_t(offset), off_t(length), SYNC_FILE_RANGE_WRITE);
#else
  (void)h, (void)offset, (void)length;
#endif
}

int plat_truncate(Handle h, std::int64_t length) {
  if (::ftruncate(h, off_t(length)) != 0) return map_errno(errno);
  return 0;
}

int plat_close(Handle h) {
  if (h >= 0 && h < kKnownDescriptors) {
    // A file written over whose cut fails stays open, for the end of the
    // program to cut.
    if (g_written_over[h].active)
      if (int e = cut_old_bytes(h)) return e;
    g_regular[h] = false;
  }
  // The descriptor is released even when close reports an error.
  if (::close(h) != 0 && errno != EINTR) return map_errno(errno);
  return 0;
}

int plat_size(Handle h, std::int64_t* size) {
  struct stat st;
  if (::fstat(h, &st) != 0) return map_errno(errno);
  if (!S_ISREG(st.st_mode)) return failure(kErrAccessDenied, 0);
  *size = std::int64_t(st.st_size);
  return 0;
}

int plat_file_id(Handle h, FileId* id) {
  struct stat st;
  if (::fstat(h, &st) != 0) return map_errno(errno);
  *id = FileId{std::uint64_t(st.st_dev), std::uint64_t(st.st_ino)};
  return 0;
}

bool plat_is_device(Handle h) {
  struct stat st;
  return ::fstat(h, &st) == 0 && S_ISCHR(st.st_mode);
}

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
  if (argv.empty()) return failure(kErrFileNotFound, 0);
  std::string program = find_on_path(argv[0]);
  if (program.empty()) return failure(kErrFileNotFound, 0);
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return map_errno(errno);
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
    return e == ENOENT ? kErrFileNotFound : map_errno(e);
  }
  *h = fds[0];
  *child = int(pid);
  return 0;
}

int plat_memory_file(std::string_view bytes, Handle* h) {
  *h = kNoHandle;
  int fd = ::memfd_create("telvarn", MFD_CLOEXEC);
  if (fd < 0) return map_errno(errno);
  int e = plat_write(fd, bytes.data(), bytes.size());
  if (e == 0 && ::lseek(fd, 0, SEEK_SET) != 0) e = map_errno(errno);
  if (e != 0) {
    ::close(fd);
    return e;
  }
  if (fd < kKnownDescriptors) g_regular[fd] = true;
  *h = fd;
  return 0;
}

int plat_wait_child(int child, int* status) {
  int raw = 0;
  while (::waitpid(pid_t(child), &raw, 0) < 0)
    if (errno != EINTR) return map_errno(errno);
  *status = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
  return 0;
}

bool plat_is_terminal(Handle h) { return ::isatty(h) == 1; }

int plat_real_path(const std::string& host_path, std::string* resolved) {
  char* p = ::realpath(host_path.c_str(), nullptr);
  if (p == nullptr) return map_errno(errno, host_path);
  *resolved = p;
  std::free(p);
  return 0;
}

FileState plat_state_of(const struct stat& st) {
  FileState state;
  state.id = FileId{std::uint64_t(st.st_dev), std::uint64_t(st.st_ino)};
  state.mode = std::uint32_t(st.st_mode & 07777);
  state.owner = std::uint32_t(st.st_uid);
  state.group = std::uint32_t(st.st_gid);
  state.size = std::int64_t(st.st_size);
  state.modified_ns = std::int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
  state.changed_ns = std::int64_t(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec;
  state.regular = S_ISREG(st.st_mode);
  return state;
}

int plat_file_state(Handle h, FileState* state) {
  struct stat st;
  if (::fstat(h, &st) != 0) return map_errno(errno);
  *state = plat_state_of(st);
  return 0;
}

std::string plat_error_text(int number) {
  switch (number) {
    case kErrFileNotFound: return "No such file";
    case kErrPathNotFound: return "No such directory";
    case kErrTooManyFiles: return "Too many open files";
    case kErrAccessDenied: return "Permission denied";
    case kErrDiskFull: return "No space left on device";
    case kErrNoMemory: return "Out of memory";
    case kErrInterrupted: return "Interrupted";
    default: return std::strerror(number);
  }
}

std::string plat_failure_text(int number) {
  int cause = number == t_failure_number ? t_failure_cause : 0;
  switch (cause) {
    // The suite's own texts say these causes already.
    case 0:
    case ENOENT:
    case EACCES:
    case EMFILE:
    case ENFILE:
    case ENOSPC:
    case ENOMEM:
    case EINTR:
      return plat_error_text(number);
    default:
      return std::strerror(cause);
  }
}

bool plat_interrupted() { return g_interrupt != 0; }

void plat_clear_interrupt() { g_interrupt = 0; }

void plat_ignore_interrupts() { ::signal(SIGINT, SIG_IGN); }

// ---- the terminal, read a key at a time -------------------------------------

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
  while (::tcsetattr(kStdInHandle, TCSADRAIN, &keys) != 0)
    if (errno != EINTR) return map_errno(errno);
  g_session.keys_mode = true;
  return 0;
}

// Only calls that are safe wherever the program stands.
void put_back_mode() {
  if (!g_session.keys_mode) return;
  while (::tcsetattr(kStdInHandle, TCSADRAIN, &g_session.saved) != 0 && errno == EINTR) {
  }
  g_session.keys_mode = false;
}

}  // namespace


int plat_terminal_begin() {
  if (g_session.open) return 0;
  if (::tcgetattr(kStdInHandle, &g_session.saved) != 0) return map_errno(errno);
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
  // The session's signals come through only while it waits here.
  sigset_t waiting = g_session.outside;
  for (int sig : kSessionSignals) sigdelset(&waiting, sig);
  int ready = ::ppoll(&p, 1, timeout_ms < 0 ? nullptr : &limit, g_session.open ? &waiting : nullptr);
  if (ready < 0) return errno == EINTR ? 0 : map_errno(errno);
  if (ready == 0) return 0;
  if ((p.revents & POLLIN) == 0) return failure(kErrAccessDenied, 0);  // hung up
  ssize_t k = ::read(kStdInHandle, buf, n);
  if (k < 0) return errno == EINTR || errno == EAGAIN ? 0 : map_errno(errno);
  if (k == 0) return failure(kErrAccessDenied, 0);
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

void plat_exit(int status) {
  plat_terminal_end();
  // A file still being written over keeps only what was written into it, as
  // if it had been emptied at its open.
  for (Handle h = 0; g_files_written_over > 0 && h < kKnownDescriptors; ++h)
    if (g_written_over[h].active) cut_old_bytes(h);
  ::_exit(status);
}

bool plat_has_wide_vectors() {
#if defined(TELVARN_LIBRARY_CPU_FEATURES)
  return CPU_FEATURE_ACTIVE(AVX2) && CPU_FEATURE_ACTIVE(BMI1) && CPU_FEATURE_ACTIVE(BMI2);
#elif defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("bmi") &&
         __builtin_cpu_supports("bmi2");
#else
  return false;
#endif
}

std::size_t plat_processor_count() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (::sched_getaffinity(0, sizeof set, &set) == 0) {
    int n = CPU_COUNT(&set);
    if (n >= 1) return std::size_t(n);
  }
  long online = ::sysconf(_SC_NPROCESSORS_ONLN);
  return online >= 1 ? std::size_t(online) : 1;
}

namespace {

constexpr std::size_t kHugePage = std::size_t{2} << 20;

std::size_t whole_huge_pages(std::size_t bytes) {
  return (bytes + kHugePage - 1) / kHugePage * kHugePage;
}

// Writes every page of a fresh block once.  A page first read is mapped to
// the shared zero page, and the write after that must then be made known to
// every processor that runs one of the process's threads: with a thread on
// each processor that costs far more than the page itself.
void touch_for_writing(void* block, std::size_t bytes) {
  auto* p = static_cast<volatile unsigned char*>(block);
  for (std::size_t i = 0; i < bytes; i += 4096) p[i] = 0;
  if (bytes > 0) p[bytes - 1] = 0;  // the last page, when the block starts inside one
}

}  // namespace

void plat_share_one_heap() {
#if defined(__GLIBC__)
  ::mallopt(M_ARENA_MAX, 1);
  ::mallopt(M_MMAP_THRESHOLD, 32 << 20);
  ::mallopt(M_TRIM_THRESHOLD, 64 << 20);
#endif
}

void* plat_allocate_zeroed(std::size_t bytes) {
  if (bytes < kHugePage) {
    void* block = std::calloc(1, bytes == 0 ? 1 : bytes);
    if (block != nullptr) touch_for_writing(block, bytes);
    return block;
  }
  if (bytes > SIZE_MAX - 2 * kHugePage) return nullptr;
  // One huge page more than needed, then the unaligned ends given back.
  std::size_t span = whole_huge_pages(bytes);
  void* raw = ::mmap(nullptr, span + kHugePage, PROT_READ | PROT_WRITE,
                     MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (raw == MAP_FAILED) return nullptr;
  auto start = reinterpret_cast<std::uintptr_t>(raw);
  std::uintptr_t aligned = (start + kHugePage - 1) / kHugePage * kHugePage;
  if (aligned > start) ::munmap(raw, aligned - start);
  std::size_t tail = start + span + kHugePage - (aligned + span);
  if (tail > 0) ::munmap(reinterpret_cast<void*>(aligned + span), tail);
  // Only advice: without huge pages the block is ordinary memory.
  ::madvise(reinterpret_cast<void*>(aligned), span, MADV_HUGEPAGE);
  touch_for_writing(reinterpret_cast<void*>(aligned), span);
  return reinterpret_cast<void*>(aligned);
}

void plat_release(void* block, std::size_t bytes) {
  if (block == nullptr) return;
  if (bytes < kHugePage) {
    std::free(block);
    return;
  }
  ::munmap(block, whole_huge_pages(bytes));
}

}  // namespace telvarn
