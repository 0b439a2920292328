// The host side of the platform layer: POSIX calls and errno mapping.
#include "common/platform.h"

#include <dirent.h>
#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace telvarn {

namespace {

volatile sig_atomic_t g_interrupt = 0;
// A terminal in its normal mode ends a typed line with LF; the console's
// lines end with CR.
bool g_input_is_terminal = false;
bool g_input_after_cr = false;   // the last byte typed was CR
bool g_input_owes_lf = false;         // the LF of a CR LF did not fit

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

int map_errno(int e, const std::string& path) {
  switch (e) {
    case 0:
      return 0;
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

int map_errno(int e) { return map_errno(e, std::string(".")); }

// Opens a host path, retrying a signal that is not the keyboard interrupt.
int open_path(const std::string& path, int flags, Handle* h) {
  for (;;) {
    if (g_interrupt) return kErrInterrupted;
    int fd = ::open(path.c_str(), flags | O_CLOEXEC, 0666);
    if (fd >= 0) {
      *h = fd;
      return 0;
    }
    if (errno != EINTR) return map_errno(errno, path);
  }
}

bool names_directory(Handle fd) {
  struct stat st;
  return ::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode);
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
      if (g_interrupt) return kErrInterrupted;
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

void plat_start() {
  struct sigaction sa;
  std::memset(&sa, 0, sizeof sa);
  sa.sa_handler = note_interrupt;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = 0;  // no SA_RESTART: a read waiting at a prompt must return
  ::sigaction(SIGINT, &sa, nullptr);
  ::signal(SIGPIPE, SIG_IGN);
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

int plat_open_read(std::string_view name, Handle* h) {
  *h = kNoHandle;
  std::string path = resolve(name);
  Handle fd = kNoHandle;
  if (int e = open_path(path, O_RDONLY, &fd)) return e;
  if (names_directory(fd)) {
    ::close(fd);
    return kErrAccessDenied;
  }
  *h = fd;
  return 0;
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
    return kErrAccessDenied;
  }
  FileId id{std::uint64_t(st.st_dev), std::uint64_t(st.st_ino)};
  for (std::size_t i = 0; i < nkeep; ++i) {
    if (keep[i] == id) {
      ::close(fd);
      return kErrAccessDenied;
    }
  }
  if (S_ISREG(st.st_mode) && st.st_size != 0 && ::ftruncate(fd, 0) != 0) {
    int e = map_errno(errno);
    ::close(fd);
    return e;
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
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return kErrAccessDenied;
  }
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    ::close(fd);
    return kErrAccessDenied;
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

int plat_remove_host(const std::string& host_path) {
  if (::unlink(host_path.c_str()) != 0) return map_errno(errno, host_path);
  return plat_sync_directory_of(host_path);
}

int plat_sync_directory_of(const std::string& host_path) {
  Handle fd = kNoHandle;
  if (int e = open_path(directory_of(host_path), O_RDONLY | O_DIRECTORY, &fd))
    return e;
  int e = ::fsync(fd) == 0 ? 0 : map_errno(errno);
  if (::close(fd) != 0 && e == 0) e = map_errno(errno);
  return e;
}

int plat_read(Handle h, void* buf, std::size_t n, std::size_t* got) {
  *got = 0;
  if (h == kStdInHandle && g_input_is_terminal)
    return read_terminal(static_cast<unsigned char*>(buf), n, got);
  for (;;) {
    if (g_interrupt) return kErrInterrupted;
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
  const char* p = static_cast<const char*>(buf);
  while (n > 0) {
    if (g_interrupt) return kErrInterrupted;
    ssize_t r = ::write(h, p, n);
    if (r > 0) {
      p += r;
      n -= std::size_t(r);
    } else if (r == 0) {
      return kErrDiskFull;
    } else if (errno != EINTR) {
      return map_errno(errno);
    }
  }
  return 0;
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

int plat_truncate(Handle h, std::int64_t length) {
  if (::ftruncate(h, off_t(length)) != 0) return map_errno(errno);
  return 0;
}

int plat_close(Handle h) {
  // The descriptor is released even when close reports an error.
  if (::close(h) != 0 && errno != EINTR) return map_errno(errno);
  return 0;
}

int plat_size(Handle h, std::int64_t* size) {
  struct stat st;
  if (::fstat(h, &st) != 0) return map_errno(errno);
  if (!S_ISREG(st.st_mode)) return kErrAccessDenied;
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

bool plat_interrupted() { return g_interrupt != 0; }

void plat_clear_interrupt() { g_interrupt = 0; }

void plat_ignore_interrupts() { ::signal(SIGINT, SIG_IGN); }

void plat_exit(int status) { ::_exit(status); }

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
