/* A fault injector for the tests, loaded with LD_PRELOAD into a program under
 * test.  It counts the program's file calls and makes the Nth one fail, or
 * kills the process there, so that every failure path can be reached without
 * any switch in the programs themselves.
 *
 *   FAULT_CALL        open|read|write|lseek|fsync|close|rename|any: the calls
 *                     counted.
 *                     open counts every open; the others count only calls on
 *                     descriptors above 2 unless FAULT_STD=1.
 *   FAULT_NTH         the counted call that fails (1-based); 0 or unset: none.
 *   FAULT_ERRNO       errno of the failing call, a name (EIO, ENOSPC, ...) or a
 *                     number; default EIO.
 *   FAULT_ACTION      fail (default) or kill: SIGKILL at that call instead;
 *                     or interrupt: SIGINT is raised (as from a Ctrl-C) and
 *                     the call is then made normally.
 *   FAULT_PERSIST     1: every counted call after the Nth fails too (a disk
 *                     that stays full, a device that stays broken).
 *   FAULT_SHORT       1: a failing write first writes half its bytes and
 *                     returns that count (a disk filling up), failing after.
 *   FAULT_COUNT_FILE  where the number of counted calls is written, updated at
 *                     every counted call (the programs leave through _exit).
 */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/types.h>
#include <unistd.h>

enum kind { K_OPEN, K_READ, K_WRITE, K_LSEEK, K_FSYNC, K_CLOSE, K_RENAME };

static int configured;
static int watch_any;
static int watch[7];
static long nth;
static long counted;
static int fault_errno = EIO;
static int kill_action;
static int interrupt_action;
static int persist;
static int short_write;
static int count_std;
static const char* count_file;

static int (*real_open)(const char*, int, ...);
static int (*real_open64)(const char*, int, ...);
static int (*real_openat)(int, const char*, int, ...);
static ssize_t (*real_read)(int, void*, size_t);
static ssize_t (*real_write)(int, const void*, size_t);
static off_t (*real_lseek)(int, off_t, int);
static off_t (*real_lseek64)(int, off_t, int);
static int (*real_fsync)(int);
static int (*real_fdatasync)(int);
static int (*real_close)(int);
static int (*real_rename)(const char*, const char*);

static int errno_by_name(const char* s) {
  static const struct { const char* name; int value; } names[] = {
      {"EIO", EIO},       {"ENOSPC", ENOSPC}, {"EACCES", EACCES}, {"EPERM", EPERM},
      {"EROFS", EROFS},   {"ENOENT", ENOENT}, {"EMFILE", EMFILE}, {"EFBIG", EFBIG},
      {"EINTR", EINTR},   {"EPIPE", EPIPE},   {"ENOMEM", ENOMEM}, {"EBADF", EBADF},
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
  real_write = (ssize_t (*)(int, const void*, size_t))dlsym(RTLD_NEXT, "write");
  real_lseek = (off_t (*)(int, off_t, int))dlsym(RTLD_NEXT, "lseek");
  real_lseek64 = (off_t (*)(int, off_t, int))dlsym(RTLD_NEXT, "lseek64");
  real_fsync = (int (*)(int))dlsym(RTLD_NEXT, "fsync");
  real_fdatasync = (int (*)(int))dlsym(RTLD_NEXT, "fdatasync");
  real_close = (int (*)(int))dlsym(RTLD_NEXT, "close");
  real_rename = (int (*)(const char*, const char*))dlsym(RTLD_NEXT, "rename");
  const char* call = getenv("FAULT_CALL");
  if (call != NULL) {
    if (strcmp(call, "any") == 0) watch_any = 1;
    if (strcmp(call, "open") == 0) watch[K_OPEN] = 1;
    if (strcmp(call, "read") == 0) watch[K_READ] = 1;
    if (strcmp(call, "write") == 0) watch[K_WRITE] = 1;
    if (strcmp(call, "lseek") == 0) watch[K_LSEEK] = 1;
    if (strcmp(call, "fsync") == 0) watch[K_FSYNC] = 1;
    if (strcmp(call, "close") == 0) watch[K_CLOSE] = 1;
    if (strcmp(call, "rename") == 0) watch[K_RENAME] = 1;
  }
  const char* n = getenv("FAULT_NTH");
  if (n != NULL) nth = atol(n);
  const char* e = getenv("FAULT_ERRNO");
  if (e != NULL) fault_errno = errno_by_name(e);
  const char* a = getenv("FAULT_ACTION");
  kill_action = a != NULL && strcmp(a, "kill") == 0;
  interrupt_action = a != NULL && strcmp(a, "interrupt") == 0;
  const char* p = getenv("FAULT_PERSIST");
  persist = p != NULL && strcmp(p, "1") == 0;
  const char* s = getenv("FAULT_SHORT");
  short_write = s != NULL && strcmp(s, "1") == 0;
  const char* st = getenv("FAULT_STD");
  count_std = st != NULL && strcmp(st, "1") == 0;
  count_file = getenv("FAULT_COUNT_FILE");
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

/* 1 when this call is the one that fails. */
static int hit(enum kind k, int fd) {
  configure();
  if (!(watch_any || watch[k])) return 0;
  if (k != K_OPEN && k != K_RENAME && fd <= 2 && !count_std) return 0;
  ++counted;
  record_count();
  if (nth <= 0 || counted < nth || (counted > nth && !persist)) return 0;
  if (kill_action) kill(getpid(), SIGKILL);
  if (interrupt_action) {
    if (counted == nth) raise(SIGINT);
    return 0;
  }
  return 1;
}

static mode_t mode_arg(int flags, va_list ap) {
  return (flags & (O_CREAT | O_TMPFILE)) ? (mode_t)va_arg(ap, int) : 0;
}

int open(const char* path, int flags, ...) {
  va_list ap;
  va_start(ap, flags);
  mode_t mode = mode_arg(flags, ap);
  va_end(ap);
  if (hit(K_OPEN, -1)) { errno = fault_errno; return -1; }
  return real_open(path, flags, mode);
}

int open64(const char* path, int flags, ...) {
  va_list ap;
  va_start(ap, flags);
  mode_t mode = mode_arg(flags, ap);
  va_end(ap);
  if (hit(K_OPEN, -1)) { errno = fault_errno; return -1; }
  return real_open64 ? real_open64(path, flags, mode) : real_open(path, flags, mode);
}

int openat(int dirfd, const char* path, int flags, ...) {
  va_list ap;
  va_start(ap, flags);
  mode_t mode = mode_arg(flags, ap);
  va_end(ap);
  if (hit(K_OPEN, -1)) { errno = fault_errno; return -1; }
  return real_openat(dirfd, path, flags, mode);
}

ssize_t read(int fd, void* buf, size_t n) {
  if (hit(K_READ, fd)) { errno = fault_errno; return -1; }
  return real_read(fd, buf, n);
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
  return real_write(fd, buf, n);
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
  return real_fsync(fd);
}

int fdatasync(int fd) {
  if (hit(K_FSYNC, fd)) { errno = fault_errno; return -1; }
  return real_fdatasync(fd);
}

int close(int fd) {
  if (hit(K_CLOSE, fd)) {
    real_close(fd); /* released all the same, as the kernel does */
    errno = fault_errno;
    return -1;
  }
  return real_close(fd);
}

int rename(const char* from, const char* to) {
  if (hit(K_RENAME, -1)) { errno = fault_errno; return -1; }
  return real_rename(from, to);
}
