/* A fault injector for the tests, loaded with LD_PRELOAD into a program under
 * test.  It counts the program's file calls and makes the Nth one fail, or
 * kills the process there, so that every failure path can be reached without
 * any switch in the programs themselves.
 *
 *   FAULT_CALL        open|read|write|lseek|fsync|close|ftruncate|unlink|fstat|
 *                     flock|dirread|poll|rename|link|chmod|xattr|any: the calls
 *                     counted.  open counts every open, unlink, rename, link
 *                     (link, linkat) and dirread (opendir, readdir) every call;
 *                     the others count only calls on descriptors above 2
 *                     unless FAULT_STD=1.  poll is the wait before a read.
 *                     Positioned reads (pread) count as reads, fdatasync as
 *                     fsync, unlinkat as unlink and fstatat (a look at a name
 *                     in a directory) as fstat; chmod is fchmod and fchown;
 *                     xattr is every call on extended attributes (flistxattr,
 *                     llistxattr, fgetxattr, lgetxattr, fsetxattr,
 *                     fremovexattr), those on a name always.  The count is
 *                     safe for calls made on several threads at once.
 *   FAULT_NTH         the counted call that fails (1-based); 0 or unset: none.
 *   FAULT_ERRNO       errno of the failing call, a name (EIO, ENOSPC, ...) or a
 *                     number; default EIO.
 *   FAULT_ACTION      fail (default) or kill: SIGKILL at that call instead;
 *                     or interrupt: SIGINT is raised (as from a Ctrl-C) and
 *                     the call is then made normally; or edit: another
 *                     program's edit lands just before the call, which is then
 *                     made normally: FAULT_EDIT_BYTES are appended to the file
 *                     FAULT_EDIT_PATH; or plant: another user plants a
 *                     symbolic link just before the call, which is then made
 *                     normally: FAULT_PLANT_PATH (a %d in it stands for the
 *                     process's number), leading to FAULT_PLANT_TARGET.
 *   FAULT_PERSIST     1: every counted call after the Nth fails too (a disk
 *                     that stays full, a device that stays broken).
 *   FAULT_SHORT       1: a failing write first writes half its bytes and
 *                     returns that count (a disk filling up), failing after.
 *   FAULT_COUNT_FILE  where the number of counted calls is written, updated at
 *                     every counted call (the programs leave through _exit).
 *   FAULT_TRACE       where the kind of each counted call is appended, one
 *                     line each ("open", "fsync", ...).
 *   FAULT_NO_TMPFILE  1: every open with O_TMPFILE fails with EOPNOTSUPP, as
 *                     on a file system that makes no file without a name.
 *   FAULT_SKIP_SYNC   N: the Nth sync of the run (fsync or fdatasync of any
 *                     descriptor above 2, file or directory, counted apart
 *                     from FAULT_CALL) reports success without being made,
 *                     and is not logged: a program that dropped that sync,
 *                     or a disk that acknowledged a flush it never did.
 *                     Works beside any FAULT_CALL and FAULT_ACTION.
 *   FAULT_LOG         where every change to files is logged, for the power-loss
 *                     simulation of the tests: one line per change made,
 *                       create PATH | write PATH OFFSET HEX | truncate PATH LENGTH
 *                       | sync PATH | dirsync PATH | unlink PATH | rename FROM TO
 *                     with absolute paths; "sync" is an fsync or fdatasync of
 *                     a regular file, "dirsync" an fsync of a directory;
 *                     "rename" a rename that succeeded (FROM's file now at
 *                     TO, whatever TO was before).  An
 *                     unnamed file (O_TMPFILE) is logged from the moment it
 *                     is given a name: "create", then a write of all it
 *                     holds, and "sync" when nothing was written to it since
 *                     its last sync.  With FAULT_ACTION=kill
 *                     the log ends where the power was cut.
 */
#define _GNU_SOURCE
#include <dirent.h>
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <poll.h>
#include <signal.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/xattr.h>
#include <unistd.h>

enum kind {
  K_OPEN, K_READ, K_WRITE, K_LSEEK, K_FSYNC, K_CLOSE,
  K_FTRUNCATE, K_UNLINK, K_FSTAT, K_FLOCK, K_DIRREAD, K_POLL, K_RENAME,
  K_LINK, K_CHMOD, K_XATTR, K_KINDS
};
static const char* const kind_names[K_KINDS] = {
  "open", "read", "write", "lseek", "fsync", "close",
  "ftruncate", "unlink", "fstat", "flock", "dirread", "poll", "rename",
  "link", "chmod", "xattr"
};

static int configured;
static int watch_any;
static int watch[K_KINDS];
static long nth;
static long counted;
static int fault_errno = EIO;
static int kill_action;
static int interrupt_action;
static int edit_action;
static const char* edit_path;
static const char* edit_bytes;
static int plant_action;
static const char* plant_path;
static const char* plant_target;
static int no_tmpfile;
static long skip_sync_nth;
static long syncs_seen;
static int trace_fd = -1;
static int persist;
static int short_write;
static int count_std;
static const char* count_file;
static const char* log_file;
static int log_fd = -1;

static int (*real_open)(const char*, int, ...);
static int (*real_open64)(const char*, int, ...);
static int (*real_openat)(int, const char*, int, ...);
static ssize_t (*real_read)(int, void*, size_t);
static ssize_t (*real_pread)(int, void*, size_t, off_t);
static ssize_t (*real_pread64)(int, void*, size_t, off_t);
static ssize_t (*real_write)(int, const void*, size_t);
static off_t (*real_lseek)(int, off_t, int);
static off_t (*real_lseek64)(int, off_t, int);
static int (*real_fsync)(int);
static int (*real_fdatasync)(int);
static int (*real_close)(int);
static int (*real_ftruncate)(int, off_t);
static int (*real_unlink)(const char*);
static int (*real_unlinkat)(int, const char*, int);
static int (*real_linkat)(int, const char*, int, const char*, int);
static int (*real_fstatat)(int, const char*, struct stat*, int);
static int (*real_rename)(const char*, const char*);
static int (*real_fstat)(int, struct stat*);
static int (*real_flock)(int, int);
static DIR* (*real_opendir)(const char*);
static struct dirent* (*real_readdir)(DIR*);
static struct dirent64* (*real_readdir64)(DIR*);
static int (*real_ppoll)(struct pollfd*, nfds_t, const struct timespec*, const sigset_t*);
static int (*real_link)(const char*, const char*);
static int (*real_fchmod)(int, mode_t);
static int (*real_fchown)(int, uid_t, gid_t);
static ssize_t (*real_flistxattr)(int, char*, size_t);
static ssize_t (*real_llistxattr)(const char*, char*, size_t);
static ssize_t (*real_fgetxattr)(int, const char*, void*, size_t);
static ssize_t (*real_lgetxattr)(const char*, const char*, void*, size_t);
static int (*real_fsetxattr)(int, const char*, const void*, size_t, int);
static int (*real_fremovexattr)(int, const char*);

static int errno_by_name(const char* s) {
  static const struct { const char* name; int value; } names[] = {
      {"EIO", EIO},       {"ENOSPC", ENOSPC}, {"EACCES", EACCES}, {"EPERM", EPERM},
      {"EROFS", EROFS},   {"ENOENT", ENOENT}, {"EMFILE", EMFILE}, {"EFBIG", EFBIG},
      {"EINTR", EINTR},   {"EPIPE", EPIPE},   {"ENOMEM", ENOMEM}, {"EBADF", EBADF},
      {"ENOLCK", ENOLCK}, {"EWOULDBLOCK", EWOULDBLOCK}, {"EOPNOTSUPP", EOPNOTSUPP},
      {"ENODATA", ENODATA},
  };
  for (size_t i = 0; i < sizeof names / sizeof names[0]; ++i)
    if (strcmp(s, names[i].name) == 0) return names[i].value;
  return atoi(s);
}

static void configure(void) {
  if (configured) return;
  configured = 1;
  real_open = (int (*)(const char*, int, ...))dlsym(RTLD_NEXT, "open");
  real_open64 = (int (*)(const char*, int, ...))dlsym(RTLD_NEXT, "open64");
  real_openat = (int (*)(int, const char*, int, ...))dlsym(RTLD_NEXT, "openat");
  real_read = (ssize_t (*)(int, void*, size_t))dlsym(RTLD_NEXT, "read");
  real_pread = (ssize_t (*)(int, void*, size_t, off_t))dlsym(RTLD_NEXT, "pread");
  real_pread64 = (ssize_t (*)(int, void*, size_t, off_t))dlsym(RTLD_NEXT, "pread64");
  real_write = (ssize_t (*)(int, const void*, size_t))dlsym(RTLD_NEXT, "write");
  real_lseek = (off_t (*)(int, off_t, int))dlsym(RTLD_NEXT, "lseek");
  real_lseek64 = (off_t (*)(int, off_t, int))dlsym(RTLD_NEXT, "lseek64");
  real_fsync = (int (*)(int))dlsym(RTLD_NEXT, "fsync");
  real_fdatasync = (int (*)(int))dlsym(RTLD_NEXT, "fdatasync");
  real_close = (int (*)(int))dlsym(RTLD_NEXT, "close");
  real_ftruncate = (int (*)(int, off_t))dlsym(RTLD_NEXT, "ftruncate");
  real_unlink = (int (*)(const char*))dlsym(RTLD_NEXT, "unlink");
  real_unlinkat = (int (*)(int, const char*, int))dlsym(RTLD_NEXT, "unlinkat");
  real_linkat = (int (*)(int, const char*, int, const char*, int))dlsym(RTLD_NEXT, "linkat");
  real_fstatat = (int (*)(int, const char*, struct stat*, int))dlsym(RTLD_NEXT, "fstatat");
  real_rename = (int (*)(const char*, const char*))dlsym(RTLD_NEXT, "rename");
  real_fstat = (int (*)(int, struct stat*))dlsym(RTLD_NEXT, "fstat");
  real_flock = (int (*)(int, int))dlsym(RTLD_NEXT, "flock");
  real_opendir = (DIR* (*)(const char*))dlsym(RTLD_NEXT, "opendir");
  real_readdir = (struct dirent* (*)(DIR*))dlsym(RTLD_NEXT, "readdir");
  real_readdir64 = (struct dirent64* (*)(DIR*))dlsym(RTLD_NEXT, "readdir64");
  real_ppoll = (int (*)(struct pollfd*, nfds_t, const struct timespec*, const sigset_t*))
      dlsym(RTLD_NEXT, "ppoll");
  real_link = (int (*)(const char*, const char*))dlsym(RTLD_NEXT, "link");
  real_fchmod = (int (*)(int, mode_t))dlsym(RTLD_NEXT, "fchmod");
  real_fchown = (int (*)(int, uid_t, gid_t))dlsym(RTLD_NEXT, "fchown");
  real_flistxattr = (ssize_t (*)(int, char*, size_t))dlsym(RTLD_NEXT, "flistxattr");
  real_llistxattr = (ssize_t (*)(const char*, char*, size_t))dlsym(RTLD_NEXT, "llistxattr");
  real_fgetxattr = (ssize_t (*)(int, const char*, void*, size_t))dlsym(RTLD_NEXT, "fgetxattr");
  real_lgetxattr =
      (ssize_t (*)(const char*, const char*, void*, size_t))dlsym(RTLD_NEXT, "lgetxattr");
  real_fsetxattr = (int (*)(int, const char*, const void*, size_t, int))dlsym(RTLD_NEXT, "fsetxattr");
  real_fremovexattr = (int (*)(int, const char*))dlsym(RTLD_NEXT, "fremovexattr");
  const char* call = getenv("FAULT_CALL");
  if (call != NULL) {
    if (strcmp(call, "any") == 0) watch_any = 1;
    for (int k = 0; k < K_KINDS; ++k)
      if (strcmp(call, kind_names[k]) == 0) watch[k] = 1;
  }
  const char* n = getenv("FAULT_NTH");
  if (n != NULL) nth = atol(n);
  const char* e = getenv("FAULT_ERRNO");
  if (e != NULL) fault_errno = errno_by_name(e);
  const char* a = getenv("FAULT_ACTION");
  kill_action = a != NULL && strcmp(a, "kill") == 0;
  interrupt_action = a != NULL && strcmp(a, "interrupt") == 0;
  edit_action = a != NULL && strcmp(a, "edit") == 0;
  edit_path = getenv("FAULT_EDIT_PATH");
  edit_bytes = getenv("FAULT_EDIT_BYTES");
  plant_action = a != NULL && strcmp(a, "plant") == 0;
  plant_path = getenv("FAULT_PLANT_PATH");
  plant_target = getenv("FAULT_PLANT_TARGET");
  const char* t = getenv("FAULT_NO_TMPFILE");
  no_tmpfile = t != NULL && strcmp(t, "1") == 0;
  const char* skip = getenv("FAULT_SKIP_SYNC");
  if (skip != NULL) skip_sync_nth = atol(skip);
  const char* p = getenv("FAULT_PERSIST");
  persist = p != NULL && strcmp(p, "1") == 0;
  const char* s = getenv("FAULT_SHORT");
  short_write = s != NULL && strcmp(s, "1") == 0;
  const char* st = getenv("FAULT_STD");
  count_std = st != NULL && strcmp(st, "1") == 0;
  count_file = getenv("FAULT_COUNT_FILE");
  log_file = getenv("FAULT_LOG");
  if (log_file != NULL)
    log_fd = real_open(log_file, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  const char* trace_file = getenv("FAULT_TRACE");
  if (trace_file != NULL)
    trace_fd = real_open(trace_file, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
}

/* ---- the log of changes, for the power-loss simulation ---- */

static void log_text(const char* text, size_t n) {
  while (n > 0) {
    ssize_t k = real_write(log_fd, text, n);
    if (k <= 0) return;
    text += k;
    n -= (size_t)k;
  }
}

/* Unnamed files (O_TMPFILE), by descriptor: whether the descriptor is one,
 * whether it was written since its last sync, and the name it was given. */
#define KNOWN_FDS 1024
static unsigned char unnamed[KNOWN_FDS];
static unsigned char unnamed_dirty[KNOWN_FDS];
static char* given_name[KNOWN_FDS];

static int is_unnamed(int fd) { return fd >= 0 && fd < KNOWN_FDS && unnamed[fd]; }

static void forget_fd(int fd) {
  if (fd < 0 || fd >= KNOWN_FDS) return;
  unnamed[fd] = unnamed_dirty[fd] = 0;
  free(given_name[fd]);
  given_name[fd] = NULL;
}

/* The absolute path of an open descriptor; 0 when it is no regular file or
 * directory, or is one of the standard three, or an unnamed file not yet
 * given a name, or a file whose every name was removed. */
static int path_of(int fd, char* path, int* is_dir) {
  struct stat st;
  if (is_unnamed(fd)) {
    if (given_name[fd] == NULL) return 0;
    snprintf(path, PATH_MAX, "%s", given_name[fd]);
    *is_dir = 0;
    return 1;
  }
  if (fd <= 2 || real_fstat(fd, &st) != 0) return 0;
  if (!S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode)) return 0;
  /* A file whose last name is gone: no name leads to what it holds. */
  if (st.st_nlink == 0) return 0;
  *is_dir = S_ISDIR(st.st_mode);
  char link[64];
  snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
  ssize_t n = readlink(link, path, PATH_MAX - 1);
  if (n <= 0) return 0;
  path[n] = '\0';
  return 1;
}

static void log_line(const char* verb, const char* path, const char* rest) {
  char line[2 * PATH_MAX + 128];
  int n = snprintf(line, sizeof line, "%s %s%s\n", verb, path, rest);
  if (n > 0) log_text(line, (size_t)n < sizeof line ? (size_t)n : sizeof line - 1);
}

static void log_fd_change(const char* verb, int fd, const char* rest) {
  if (log_fd < 0) return;
  char path[PATH_MAX];
  int is_dir = 0;
  if (!path_of(fd, path, &is_dir)) return;
  if (strcmp(verb, "sync") == 0 && is_dir) verb = "dirsync";
  log_line(verb, path, rest);
}

static void log_write(int fd, off_t offset, const void* buf, size_t n) {
  if (log_fd < 0 || n == 0) return;
  char path[PATH_MAX];
  int is_dir = 0;
  if (!path_of(fd, path, &is_dir) || is_dir) return;
  char head[PATH_MAX + 64];
  int k = snprintf(head, sizeof head, "write %s %lld ", path, (long long)offset);
  if (k <= 0) return;
  log_text(head, (size_t)k);
  static const char hex[] = "0123456789abcdef";
  char piece[4096];
  size_t used = 0;
  const unsigned char* p = (const unsigned char*)buf;
  for (size_t i = 0; i < n; ++i) {
    piece[used++] = hex[p[i] >> 4];
    piece[used++] = hex[p[i] & 15];
    if (used == sizeof piece) {
      log_text(piece, used);
      used = 0;
    }
  }
  piece[used++] = '\n';
  log_text(piece, used);
}

/* A name made absolute against the working directory; 0 when it cannot be. */
static int absolute_name(const char* name, char* path) {
  if (name[0] == '/') {
    snprintf(path, PATH_MAX, "%s", name);
    return 1;
  }
  char cwd[PATH_MAX];
  if (getcwd(cwd, sizeof cwd) == NULL) return 0;
  snprintf(path, PATH_MAX, "%s/%s", cwd, name);
  return 1;
}

/* An unlinked name, made absolute against the working directory. */
static void log_unlink(const char* name) {
  if (log_fd < 0) return;
  char path[PATH_MAX];
  if (!absolute_name(name, path)) return;
  log_line("unlink", path, "");
}

/* A rename that succeeded: "rename FROM TO", both absolute. */
static void log_rename(const char* from, const char* to) {
  if (log_fd < 0) return;
  char from_path[PATH_MAX], to_path[PATH_MAX + 1];
  if (!absolute_name(from, from_path) || !absolute_name(to, to_path + 1)) return;
  to_path[0] = ' ';
  log_line("rename", from_path, to_path);
}

/* 1 when this sync is the one to be skipped: reported done, never made. */
static int skipped_sync(int fd) {
  configure();
  if (skip_sync_nth <= 0 || fd <= 2) return 0;
  return __atomic_add_fetch(&syncs_seen, 1, __ATOMIC_SEQ_CST) == skip_sync_nth;
}

static void record_count(void) {
  if (count_file == NULL) return;
  int fd = real_open(count_file, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return;
  char text[32];
  int len = snprintf(text, sizeof text, "%ld\n", counted);
  if (len > 0) (void)real_write(fd, text, (size_t)len);
  real_close(fd);
}

static void record_kind(enum kind k) {
  if (trace_fd < 0) return;
  char line[32];
  int len = snprintf(line, sizeof line, "%s\n", kind_names[k]);
  if (len > 0) (void)real_write(trace_fd, line, (size_t)len);
}

/* Another program's edit of a file: bytes appended to it. */
static void make_edit(void) {
  if (edit_path == NULL || edit_bytes == NULL) return;
  int fd = real_open(edit_path, O_WRONLY | O_APPEND | O_CLOEXEC);
  if (fd < 0) return;
  (void)real_write(fd, edit_bytes, strlen(edit_bytes));
  real_close(fd);
}

/* A link planted by another user at a name the program may be about to
 * make, its number in the name where the pattern has %d. */
static void plant_link(void) {
  if (plant_path == NULL || plant_target == NULL) return;
  char path[PATH_MAX];
  const char* mark = strstr(plant_path, "%d");
  if (mark == NULL)
    snprintf(path, sizeof path, "%s", plant_path);
  else
    snprintf(path, sizeof path, "%.*s%d%s", (int)(mark - plant_path), plant_path, (int)getpid(),
             mark + 2);
  if (symlink(plant_target, path) != 0) return;
}

/* 1 when this call is the one that fails. */
static int hit(enum kind k, int fd) {
  configure();
  if (!(watch_any || watch[k])) return 0;
  /* Calls on a name (fd -1) always count; those on standard descriptors only
     with FAULT_STD=1. */
  if (k != K_OPEN && fd >= 0 && fd <= 2 && !count_std) return 0;
  long now = __atomic_add_fetch(&counted, 1, __ATOMIC_SEQ_CST);
  record_count();
  record_kind(k);
  if (nth <= 0 || now < nth || (now > nth && !persist)) return 0;
  if (kill_action) kill(getpid(), SIGKILL);
  if (interrupt_action) {
    if (now == nth) raise(SIGINT);
    return 0;
  }
  if (edit_action) {
    if (now == nth) make_edit();
    return 0;
  }
  if (plant_action) {
    if (now == nth) plant_link();
    return 0;
  }
  return 1;
}

/* An open of a file without a name, on a file system that makes none. */
static int refused_tmpfile(int flags) {
  return no_tmpfile && (flags & O_TMPFILE) == O_TMPFILE;
}

static mode_t mode_arg(int flags, va_list ap) {
  return (flags & (O_CREAT | O_TMPFILE)) ? (mode_t)va_arg(ap, int) : 0;
}

/* Before an open that may create: whether the name exists already. */
static int existed_before(int dirfd, const char* path, int flags) {
  if (log_fd < 0 || !(flags & O_CREAT)) return 1;
  struct stat st;
  return real_fstatat(dirfd, path, &st, 0) == 0;
}

static void forget_fd(int fd);

static int logged_open(int fd, int existed) {
  forget_fd(fd);
  if (fd >= 0 && !existed) log_fd_change("create", fd, "");
  return fd;
}

/* A file opened without a name (O_TMPFILE, by open, open64 or openat) is
 * known as one until it is given a name. */
static int marked_unnamed(int fd, int flags) {
  if (fd >= 0 && fd < KNOWN_FDS && (flags & __O_TMPFILE) == __O_TMPFILE) unnamed[fd] = 1;
  return fd;
}

int open(const char* path, int flags, ...) {
  va_list ap;
  va_start(ap, flags);
  mode_t mode = mode_arg(flags, ap);
  va_end(ap);
  if (hit(K_OPEN, -1)) { errno = fault_errno; return -1; }
  if (refused_tmpfile(flags)) { errno = EOPNOTSUPP; return -1; }
  int existed = existed_before(AT_FDCWD, path, flags);
  return marked_unnamed(logged_open(real_open(path, flags, mode), existed), flags);
}

int open64(const char* path, int flags, ...) {
  va_list ap;
  va_start(ap, flags);
  mode_t mode = mode_arg(flags, ap);
  va_end(ap);
  if (hit(K_OPEN, -1)) { errno = fault_errno; return -1; }
  if (refused_tmpfile(flags)) { errno = EOPNOTSUPP; return -1; }
  int existed = existed_before(AT_FDCWD, path, flags);
  return marked_unnamed(
      logged_open(real_open64 ? real_open64(path, flags, mode) : real_open(path, flags, mode),
                  existed),
      flags);
}

int openat(int dirfd, const char* path, int flags, ...) {
  va_list ap;
  va_start(ap, flags);
  mode_t mode = mode_arg(flags, ap);
  va_end(ap);
  if (hit(K_OPEN, -1)) { errno = fault_errno; return -1; }
  if (refused_tmpfile(flags)) { errno = EOPNOTSUPP; return -1; }
  int existed = existed_before(dirfd, path, flags);
  return marked_unnamed(logged_open(real_openat(dirfd, path, flags, mode), existed), flags);
}

ssize_t read(int fd, void* buf, size_t n) {
  if (hit(K_READ, fd)) { errno = fault_errno; return -1; }
  return real_read(fd, buf, n);
}

ssize_t pread(int fd, void* buf, size_t n, off_t at) {
  if (hit(K_READ, fd)) { errno = fault_errno; return -1; }
  return real_pread(fd, buf, n, at);
}

ssize_t pread64(int fd, void* buf, size_t n, off_t at) {
  if (hit(K_READ, fd)) { errno = fault_errno; return -1; }
  return real_pread64 ? real_pread64(fd, buf, n, at) : real_pread(fd, buf, n, at);
}

ssize_t write(int fd, const void* buf, size_t n) {
  if (hit(K_WRITE, fd)) {
    if (short_write && n > 1) {
      ssize_t done = real_write(fd, buf, n / 2);
      nth = counted + 1; /* the rest of the write fails next */
      return done;
    }
    errno = fault_errno;
    return -1;
  }
  off_t at = log_fd >= 0 ? real_lseek(fd, 0, SEEK_CUR) : 0;
  ssize_t done = real_write(fd, buf, n);
  if (done > 0 && is_unnamed(fd)) unnamed_dirty[fd] = 1;
  if (done > 0 && at >= 0) log_write(fd, at, buf, (size_t)done);
  return done;
}

off_t lseek(int fd, off_t off, int whence) {
  if (hit(K_LSEEK, fd)) { errno = fault_errno; return -1; }
  return real_lseek(fd, off, whence);
}

off_t lseek64(int fd, off_t off, int whence) {
  if (hit(K_LSEEK, fd)) { errno = fault_errno; return -1; }
  return real_lseek64 ? real_lseek64(fd, off, whence) : real_lseek(fd, off, whence);
}

int fsync(int fd) {
  if (hit(K_FSYNC, fd)) { errno = fault_errno; return -1; }
  if (skipped_sync(fd)) return 0;
  int r = real_fsync(fd);
  if (r == 0 && is_unnamed(fd)) unnamed_dirty[fd] = 0;
  if (r == 0) log_fd_change("sync", fd, "");
  return r;
}

int fdatasync(int fd) {
  if (hit(K_FSYNC, fd)) { errno = fault_errno; return -1; }
  if (skipped_sync(fd)) return 0;
  int r = real_fdatasync(fd);
  if (r == 0 && is_unnamed(fd)) unnamed_dirty[fd] = 0;
  if (r == 0) log_fd_change("sync", fd, "");
  return r;
}

int ftruncate(int fd, off_t length) {
  if (hit(K_FTRUNCATE, fd)) { errno = fault_errno; return -1; }
  int r = real_ftruncate(fd, length);
  if (r == 0) {
    char rest[32];
    snprintf(rest, sizeof rest, " %lld", (long long)length);
    log_fd_change("truncate", fd, rest);
  }
  return r;
}

int unlink(const char* path) {
  if (hit(K_UNLINK, -1)) { errno = fault_errno; return -1; }
  int r = real_unlink(path);
  if (r == 0) log_unlink(path);
  return r;
}

/* A name in a directory, made absolute against the directory's path. */
static int path_in(int dirfd, const char* name, char* path) {
  if (name[0] == '/') {
    snprintf(path, PATH_MAX, "%s", name);
    return 1;
  }
  char dir[PATH_MAX];
  if (dirfd == AT_FDCWD) {
    if (getcwd(dir, sizeof dir) == NULL) return 0;
  } else {
    int is_dir = 0;
    if (!path_of(dirfd, dir, &is_dir) || !is_dir) return 0;
  }
  snprintf(path, PATH_MAX, "%s/%s", dir, name);
  return 1;
}

int unlinkat(int dirfd, const char* name, int flags) {
  if (hit(K_UNLINK, -1)) { errno = fault_errno; return -1; }
  char path[PATH_MAX];
  int known = log_fd >= 0 && path_in(dirfd, name, path);
  int r = real_unlinkat(dirfd, name, flags);
  if (r == 0 && known) log_line("unlink", path, "");
  return r;
}

/* The descriptor a link is made from: "/proc/self/fd/N", or the descriptor
 * itself with AT_EMPTY_PATH; -1 for any other file. */
static int linked_fd(int olddirfd, const char* oldpath, int flags) {
  const char prefix[] = "/proc/self/fd/";
  if (strncmp(oldpath, prefix, sizeof prefix - 1) == 0) return atoi(oldpath + sizeof prefix - 1);
  if ((flags & AT_EMPTY_PATH) && oldpath[0] == '\0') return olddirfd;
  return -1;
}

/* An unnamed file given a name: from here on it is logged under it, first
 * with all it holds. */
static void log_given_name(int fd, const char* path) {
  given_name[fd] = strdup(path);
  if (log_fd < 0) return;
  log_line("create", path, "");
  struct stat st;
  if (real_fstat(fd, &st) == 0 && st.st_size > 0) {
    char* bytes = malloc((size_t)st.st_size);
    if (bytes != NULL && real_pread(fd, bytes, (size_t)st.st_size, 0) == st.st_size)
      log_write(fd, 0, bytes, (size_t)st.st_size);
    free(bytes);
  }
  if (!unnamed_dirty[fd]) log_line("sync", path, "");
}

int linkat(int olddirfd, const char* oldpath, int newdirfd, const char* newpath, int flags) {
  if (hit(K_LINK, -1)) { errno = fault_errno; return -1; }
  int r = real_linkat(olddirfd, oldpath, newdirfd, newpath, flags);
  int fd = linked_fd(olddirfd, oldpath, flags);
  char path[PATH_MAX];
  if (r == 0 && is_unnamed(fd) && given_name[fd] == NULL && path_in(newdirfd, newpath, path))
    log_given_name(fd, path);
  return r;
}

int fstatat(int dirfd, const char* name, struct stat* st, int flags) {
  if (hit(K_FSTAT, dirfd >= 0 ? dirfd : -1)) { errno = fault_errno; return -1; }
  return real_fstatat(dirfd, name, st, flags);
}

int rename(const char* from, const char* to) {
  if (hit(K_RENAME, -1)) { errno = fault_errno; return -1; }
  int r = real_rename(from, to);
  if (r == 0) log_rename(from, to);
  return r;
}

int fstat(int fd, struct stat* st) {
  if (hit(K_FSTAT, fd)) { errno = fault_errno; return -1; }
  return real_fstat(fd, st);
}

int flock(int fd, int op) {
  if (hit(K_FLOCK, fd)) { errno = fault_errno; return -1; }
  return real_flock(fd, op);
}

DIR* opendir(const char* path) {
  if (hit(K_DIRREAD, -1)) { errno = fault_errno; return NULL; }
  return real_opendir(path);
}

struct dirent* readdir(DIR* d) {
  if (hit(K_DIRREAD, -1)) { errno = fault_errno; return NULL; }
  return real_readdir(d);
}

struct dirent64* readdir64(DIR* d) {
  if (hit(K_DIRREAD, -1)) { errno = fault_errno; return NULL; }
  return real_readdir64(d);
}

int ppoll(struct pollfd* fds, nfds_t n, const struct timespec* timeout, const sigset_t* mask) {
  if (hit(K_POLL, n > 0 ? fds[0].fd : -1)) { errno = fault_errno; return -1; }
  return real_ppoll(fds, n, timeout, mask);
}

int close(int fd) {
  forget_fd(fd);
  if (hit(K_CLOSE, fd)) {
    real_close(fd); /* released all the same, as the kernel does */
    errno = fault_errno;
    return -1;
  }
  return real_close(fd);
}

int link(const char* from, const char* to) {
  if (hit(K_LINK, -1)) { errno = fault_errno; return -1; }
  return real_link(from, to);
}

int fchmod(int fd, mode_t mode) {
  if (hit(K_CHMOD, fd)) { errno = fault_errno; return -1; }
  return real_fchmod(fd, mode);
}

int fchown(int fd, uid_t owner, gid_t group) {
  if (hit(K_CHMOD, fd)) { errno = fault_errno; return -1; }
  return real_fchown(fd, owner, group);
}

ssize_t flistxattr(int fd, char* list, size_t size) {
  if (hit(K_XATTR, fd)) { errno = fault_errno; return -1; }
  return real_flistxattr(fd, list, size);
}

ssize_t llistxattr(const char* path, char* list, size_t size) {
  if (hit(K_XATTR, -1)) { errno = fault_errno; return -1; }
  return real_llistxattr(path, list, size);
}

ssize_t fgetxattr(int fd, const char* name, void* value, size_t size) {
  if (hit(K_XATTR, fd)) { errno = fault_errno; return -1; }
  return real_fgetxattr(fd, name, value, size);
}

ssize_t lgetxattr(const char* path, const char* name, void* value, size_t size) {
  if (hit(K_XATTR, -1)) { errno = fault_errno; return -1; }
  return real_lgetxattr(path, name, value, size);
}

int fsetxattr(int fd, const char* name, const void* value, size_t size, int flags) {
  if (hit(K_XATTR, fd)) { errno = fault_errno; return -1; }
  return real_fsetxattr(fd, name, value, size, flags);
}

int fremovexattr(int fd, const char* name) {
  if (hit(K_XATTR, fd)) { errno = fault_errno; return -1; }
  return real_fremovexattr(fd, name);
}
