// Files by handle: opened by DOS name or by host path, read, written,
// synced, locked, cut and looked at.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <string>
#include <string_view>

#include "common/platform/host.h"

namespace telvarn {

namespace {

// Descriptors known to be regular files, whose reads never wait.
bool g_regular[kKnownDescriptors] = {};

// Waits until a descriptor has input (a regular file always has, and is not
// waited for), or a Ctrl-C comes.  The interrupt is held back from the test
// of its flag until the wait has begun, so that one arriving in between ends
// the wait instead of being noticed only after the next keystroke.
int wait_for_input(Handle h) {
  if (h >= 0 && h < kKnownDescriptors && g_regular[h]) return g_interrupt ? kErrInterrupted : 0;
  sigset_t interrupt, before;
  sigemptyset(&interrupt);
  sigaddset(&interrupt, SIGINT);
  ::sigprocmask(SIG_BLOCK, &interrupt, &before);
  sigset_t during = before;
  sigdelset(&during, SIGINT);
  int e = 0;
  if (g_interrupt) {
    e = kErrInterrupted;
  } else {
    // With no time limit the wait ends only when the descriptor is ready, at
    // its end or in error (the read itself tells which), or cut short.
    struct pollfd p = {h, POLLIN, 0};
    int r = retry_interrupted([&] { return ::ppoll(&p, 1, nullptr, &during); },
                              Retry::kUntilInterrupt);
    if (r < 0 && errno == EINTR) e = kErrInterrupted;
  }
  ::sigprocmask(SIG_SETMASK, &before, nullptr);
  return e;
}

// Opens a host path for reading as a text file: a directory is refused
// with 5, from the look the open has already taken.
int open_text_for_reading(const std::string& path, Handle* h) {
  *h = kNoHandle;
  Handle fd = kNoHandle;
  struct stat st;
  if (int e = open_host_path(path, O_RDONLY, &fd, &st)) return e;
  if (S_ISDIR(st.st_mode)) {
    ::close(fd);
    return note_failure(kErrAccessDenied, EISDIR);
  }
  *h = fd;
  return 0;
}

}  // namespace

void note_regular(Handle fd, bool regular) {
  if (fd >= 0 && fd < kKnownDescriptors) g_regular[fd] = regular;
}

int open_host_path(const std::string& path, int flags, Handle* h, struct stat* looked) {
  if (g_interrupt) return kErrInterrupted;
  int fd = retry_interrupted([&] { return ::open(path.c_str(), flags | O_CLOEXEC, 0666); },
                             Retry::kUntilInterrupt);
  if (fd < 0) return plat_host_error(errno, path);
  // Whether reads of it may wait (see wait_for_input).  A file that cannot
  // be looked at is not opened: its error is the open's, and a file this
  // open made goes again.  A create that may have found an existing file
  // leaves the look to its caller, which makes its own.
  struct stat st;
  bool known = ::fstat(fd, &st) == 0;
  const bool made = (flags & (O_CREAT | O_EXCL)) == (O_CREAT | O_EXCL);
  if (!known && (made || (flags & O_CREAT) == 0)) {
    int e = plat_host_error(errno, path);
    ::close(fd);
    if (made) ::unlink(path.c_str());
    return e;
  }
  note_regular(fd, known && S_ISREG(st.st_mode));
  if (looked != nullptr) *looked = st;
  *h = fd;
  return 0;
}

int read_when_ready(Handle h, void* buf, std::size_t n, std::size_t* got) {
  for (;;) {
    if (int e = wait_for_input(h)) return e;
    ssize_t r = ::read(h, buf, n);
    if (r >= 0) {
      *got = std::size_t(r);
      return 0;
    }
    // A read cut short waits again, and the wait sees a Ctrl-C.
    if (errno != EINTR) return plat_host_error(errno);
  }
}

int write_all(Handle h, const void* buf, std::size_t n) {
  const char* p = static_cast<const char*>(buf);
  while (n > 0) {
    if (g_interrupt) return kErrInterrupted;
    ssize_t r = retry_interrupted([&] { return ::write(h, p, n); }, Retry::kUntilInterrupt);
    if (r < 0) return plat_host_error(errno);
    if (r == 0) return note_failure(kErrDiskFull, 0);
    p += r;
    n -= std::size_t(r);
  }
  return 0;
}

// ---- opening ---------------------------------------------------------------------

int plat_open_read(std::string_view name, Handle* h) {
  return open_text_for_reading(plat_host_path(name), h);
}

int plat_create(std::string_view name, const FileId* keep, std::size_t nkeep,
                Handle* h) {
  *h = kNoHandle;
  std::string path = plat_host_path(name);
  Handle fd = kNoHandle;
  // Not O_TRUNC: the file is emptied only once it is known not to be one
  // that the program is reading.
  if (int e = open_host_path(path, O_WRONLY | O_CREAT, &fd)) return e;
  struct stat st;
  if (::fstat(fd, &st) != 0) {
    int e = plat_host_error(errno);
    ::close(fd);
    return e;
  }
  if (S_ISDIR(st.st_mode)) {
    ::close(fd);
    return note_failure(kErrAccessDenied, EISDIR);
  }
  FileId id{std::uint64_t(st.st_dev), std::uint64_t(st.st_ino)};
  for (std::size_t i = 0; i < nkeep; ++i) {
    if (keep[i] == id) {
      ::close(fd);
      return note_failure(kErrAccessDenied, 0);
    }
  }
  if (S_ISREG(st.st_mode) && st.st_size != 0) {
    if (fd < kKnownDescriptors) {
      start_writing_over(fd, path, st);
    } else if (::ftruncate(fd, 0) != 0) {
      int e = plat_host_error(errno);
      ::close(fd);
      return e;
    }
  }
  *h = fd;
  return 0;
}

int plat_open_update(std::string_view name, Handle* h) {
  *h = kNoHandle;
  std::string path = plat_host_path(name);
  Handle fd = kNoHandle;
  if (int e = open_host_path(path, O_RDWR, &fd)) return e;
  struct stat st;
  int e = 0;
  if (::fstat(fd, &st) != 0)
    e = plat_host_error(errno);
  else if (!S_ISREG(st.st_mode))
    e = note_failure(kErrAccessDenied, 0);
  // Held by another run: EWOULDBLOCK, access denied.  Any other failure of
  // the lock (no locks left, an I/O error) keeps its own number.
  if (e == 0 && retry_interrupted([&] { return ::flock(fd, LOCK_EX | LOCK_NB); },
                                  Retry::kUntilInterrupt) != 0)
    e = plat_host_error(errno);
  if (e != 0) {
    ::close(fd);
    return e;
  }
  *h = fd;
  return 0;
}

int plat_create_exclusive(const std::string& host_path, Handle* h) {
  *h = kNoHandle;
  return open_host_path(host_path, O_RDWR | O_CREAT | O_EXCL, h);
}

int plat_open_host_any(const std::string& host_path, Handle* h) {
  *h = kNoHandle;
  return open_host_path(host_path, O_RDONLY, h);
}

int plat_open_host_not_directory(const std::string& host_path, Handle* h) {
  return open_text_for_reading(host_path, h);
}

int plat_open_host_no_wait(const std::string& host_path, Handle* h, FileState* state,
                           bool* pipe) {
  *h = kNoHandle;
  Handle fd = kNoHandle;
  struct stat st;
  if (int e = open_host_path(host_path, O_RDONLY | O_NONBLOCK | O_NOCTTY, &fd, &st)) return e;
  if (S_ISDIR(st.st_mode)) {
    plat_close(fd);
    return note_failure(kErrAccessDenied, EISDIR);
  }
  // Open, the file's reads wait again: a pipe's would otherwise fail when
  // it is empty for a moment.
  int flags = ::fcntl(fd, F_GETFL);
  if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
    int e = plat_host_error(errno);
    plat_close(fd);
    return e;
  }
  *state = plat_state_of(st);
  *pipe = S_ISFIFO(st.st_mode);
  *h = fd;
  return 0;
}

int plat_open_own_file(const std::string& host_path, Handle* h) {
  *h = kNoHandle;
  Handle fd = kNoHandle;
  struct stat st;
  // Never through a symbolic link, and never a FIFO that could hold the
  // open: the file must be a regular file of the running user.
  if (int e = open_host_path(host_path, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY, &fd, &st))
    return e;
  if (!S_ISREG(st.st_mode) || st.st_uid != ::geteuid()) {
    ::close(fd);
    return note_failure(kErrAccessDenied, EACCES);
  }
  *h = fd;
  return 0;
}

int plat_path_state(const std::string& host_path, FileState* state) {
  struct stat st;
  if (::stat(host_path.c_str(), &st) != 0) return plat_host_error(errno, host_path);
  *state = plat_state_of(st);
  return 0;
}

int plat_remove_host(const std::string& host_path) {
  if (::unlink(host_path.c_str()) != 0) return plat_host_error(errno, host_path);
  return 0;
}

int plat_sync_directory(const std::string& directory) {
  Handle fd = kNoHandle;
  if (int e = open_host_path(directory, O_RDONLY | O_DIRECTORY, &fd)) return e;
  int e = retry_interrupted([&] { return ::fsync(fd); }, Retry::kUntilInterrupt) == 0
              ? 0
              : plat_host_error(errno);
  if (::close(fd) != 0 && e == 0 && errno != EINTR) e = plat_host_error(errno);
  return e;
}

int plat_lock_shared(Handle h) {
  if (g_interrupt) return kErrInterrupted;
  // A Ctrl-C ends the wait.
  if (retry_interrupted([&] { return ::flock(h, LOCK_SH); }, Retry::kUntilInterrupt) == 0)
    return 0;
  switch (errno) {
    case ENOLCK:
    case EINVAL:
    case EOPNOTSUPP:
      return 0;  // no locks here, so no update running either
    default:
      return plat_host_error(errno);
  }
}

int plat_open_if_regular(const std::string& host_path, Handle* h, bool* regular) {
  *h = kNoHandle;
  *regular = false;
  Handle fd = kNoHandle;
  struct stat st;
  // O_NONBLOCK only matters for what is not a regular file, which is closed
  // unread; a regular file's reads never wait either way.
  if (int e = open_host_path(host_path, O_RDONLY | O_NONBLOCK | O_NOCTTY, &fd, &st)) return e;
  if (S_ISDIR(st.st_mode)) {
    ::close(fd);
    return note_failure(kErrAccessDenied, EISDIR);
  }
  if (!S_ISREG(st.st_mode)) {
    ::close(fd);
    return 0;
  }
  *regular = true;
  *h = fd;
  return 0;
}

int plat_lock_directory(const std::string& directory, Handle* h) {
  *h = kNoHandle;
  Handle fd = kNoHandle;
  if (int e = open_host_path(directory, O_RDONLY | O_DIRECTORY, &fd)) return e;
  if (retry_interrupted([&] { return ::flock(fd, LOCK_EX); }, Retry::kUntilInterrupt) != 0) {
    int e = plat_host_error(errno, directory);
    ::close(fd);
    return e;
  }
  *h = fd;
  return 0;
}

// ---- reading and writing ---------------------------------------------------------

int plat_read(Handle h, void* buf, std::size_t n, std::size_t* got) {
  *got = 0;
  if (reads_console(h)) return read_console(static_cast<unsigned char*>(buf), n, got);
  return read_when_ready(h, buf, n, got);
}

int plat_read_at(Handle h, std::int64_t offset, void* buf, std::size_t n, std::size_t* got) {
  *got = 0;
  if (g_interrupt) return kErrInterrupted;
  ssize_t r = retry_interrupted([&] { return ::pread(h, buf, n, off_t(offset)); },
                                Retry::kUntilInterrupt);
  if (r < 0) return plat_host_error(errno);
  *got = std::size_t(r);
  return 0;
}

int plat_write(Handle h, const void* buf, std::size_t n) {
  if (is_written_over(h)) {
    if (g_interrupt) return kErrInterrupted;
    return write_over(h, static_cast<const unsigned char*>(buf), n);
  }
  return write_all(h, buf, n);
}

int plat_seek(Handle h, std::int64_t offset) {
  if (g_interrupt) return kErrInterrupted;
  if (::lseek(h, off_t(offset), SEEK_SET) < 0) return plat_host_error(errno);
  return 0;
}

// ---- syncing, cutting and closing ------------------------------------------------

int plat_sync(Handle h) {
  if (retry_interrupted([&] { return ::fsync(h); }, Retry::kUntilInterrupt) == 0) return 0;
  return plat_host_error(errno);
}

int plat_sync_data(Handle h) {
  if (retry_interrupted([&] { return ::fdatasync(h); }, Retry::kUntilInterrupt) == 0) return 0;
  return plat_host_error(errno);
}

void plat_start_sync(Handle h, std::int64_t offset, std::int64_t length) {
#if defined(__linux__)
  (void)::sync_file_range(h, off_t(offset), off_t(length), SYNC_FILE_RANGE_WRITE);
#else
  (void)h, (void)offset, (void)length;
#endif
}

int plat_truncate(Handle h, std::int64_t length) {
  if (::ftruncate(h, off_t(length)) != 0) return plat_host_error(errno);
  return 0;
}

int plat_close(Handle h) {
  // A file written over whose cut fails stays open, for the end of the
  // program to cut.
  if (is_written_over(h))
    if (int e = finish_writing_over(h)) return e;
  note_regular(h, false);
  // The descriptor is released even when close reports an error.
  if (::close(h) != 0 && errno != EINTR) return plat_host_error(errno);
  return 0;
}

// ---- looking at a file -----------------------------------------------------------

int plat_size(Handle h, std::int64_t* size) {
  struct stat st;
  if (::fstat(h, &st) != 0) return plat_host_error(errno);
  if (!S_ISREG(st.st_mode)) return note_failure(kErrAccessDenied, 0);
  *size = std::int64_t(st.st_size);
  return 0;
}

int plat_file_id(Handle h, FileId* id) {
  struct stat st;
  if (::fstat(h, &st) != 0) return plat_host_error(errno);
  *id = FileId{std::uint64_t(st.st_dev), std::uint64_t(st.st_ino)};
  return 0;
}

bool plat_is_device(Handle h) {
  struct stat st;
  return ::fstat(h, &st) == 0 && S_ISCHR(st.st_mode);
}

bool plat_is_terminal(Handle h) { return ::isatty(h) == 1; }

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
  if (::fstat(h, &st) != 0) return plat_host_error(errno);
  *state = plat_state_of(st);
  return 0;
}

}  // namespace telvarn
