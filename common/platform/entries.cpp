// The entries of a directory, reached through the directory: for the files
// the updater keeps beside a dictionary.  Each is reached only through an
// open handle of the directory that holds it, never through a symbolic link,
// and never opened in a way that could wait (a FIFO).
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <string>

#include "common/platform/host.h"

namespace telvarn {

namespace {

bool is_own_regular_file(const struct stat& st) {
  return S_ISREG(st.st_mode) && st.st_uid == ::geteuid();
}

FileId id_of(const struct stat& st) {
  return FileId{std::uint64_t(st.st_dev), std::uint64_t(st.st_ino)};
}

// What stands at `name` in `dir`, looked at without following a link: the
// look itself never opens anything.
int look_at_entry(Handle dir, const char* name, struct stat* st, bool* there) {
  *there = false;
  if (::fstatat(dir, name, st, AT_SYMLINK_NOFOLLOW) == 0) {
    *there = true;
    return 0;
  }
  return errno == ENOENT ? 0 : plat_host_error(errno);
}

// Gives the unnamed file open as `fd` the name `name` in `dir`: through its
// entry under /proc, or, where /proc is not there, through the descriptor
// itself (which the host allows only to some).  A name taken fails.
int link_unnamed(Handle fd, Handle dir, const char* name) {
  char path[32];
  std::snprintf(path, sizeof path, "/proc/self/fd/%d", fd);
  if (retry_interrupted([&] { return ::linkat(AT_FDCWD, path, dir, name, AT_SYMLINK_FOLLOW); },
                        Retry::kUntilInterrupt) == 0)
    return 0;
  if (errno == ENOENT && ::linkat(fd, "", dir, name, AT_EMPTY_PATH) == 0) return 0;
  return plat_host_error(errno);
}

// An unnamed file in `dir`, readable by the running user alone; *unnamed
// is false when the host makes none there.
int open_unnamed(Handle dir, Handle* fd, bool* unnamed) {
  *unnamed = true;
  if (g_interrupt) return kErrInterrupted;
  *fd = retry_interrupted([&] { return ::openat(dir, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, 0600); },
                          Retry::kUntilInterrupt);
  if (*fd >= 0) return 0;
  if (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL) {
    *unnamed = false;
    return 0;
  }
  return plat_host_error(errno);
}

// A new file at `name` in `dir`, readable by the running user alone.
int open_new_entry(Handle dir, const char* name, Handle* fd) {
  if (g_interrupt) return kErrInterrupted;
  *fd = retry_interrupted(
      [&] { return ::openat(dir, name, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600); },
      Retry::kUntilInterrupt);
  if (*fd >= 0) return 0;
  return plat_host_error(errno);
}

}  // namespace

int plat_open_directory(const std::string& host_path, Handle* dir) {
  *dir = kNoHandle;
  return open_host_path(host_path, O_RDONLY | O_DIRECTORY, dir);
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
  if (g_interrupt) return kErrInterrupted;
  Handle fd = retry_interrupted(
      [&] { return ::openat(dir, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC); },
      Retry::kUntilInterrupt);
  if (fd < 0) {
    if (errno == ENOENT) {
      *kind = EntryKind::kNone;  // gone since the look
      return 0;
    }
    // Changed since the look into something that is not ours (a link, a
    // FIFO), or ours but closed to us: not ours to open.
    if (errno == ELOOP || errno == ENXIO || errno == EACCES || errno == EPERM ||
        errno == EWOULDBLOCK)
      return 0;
    return plat_host_error(errno);
  }
  struct stat st;
  if (::fstat(fd, &st) != 0) {
    int e = plat_host_error(errno);
    ::close(fd);
    return e;
  }
  if (!is_own_regular_file(st) || !(id_of(st) == id_of(looked))) {
    ::close(fd);
    return 0;
  }
  // A regular file, whose reads never wait.
  note_regular(fd, true);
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
  if (copy < 0) return plat_host_error(errno);
  DIR* d = ::fdopendir(copy);
  if (d == nullptr) {
    int e = plat_host_error(errno);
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
      if (errno != 0) e = plat_host_error(errno);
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
  note_regular(fd, true);
  struct stat st {};
  int e = ::fstat(fd, &st) == 0 ? 0 : plat_host_error(errno);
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
  if (::unlinkat(dir, name, 0) != 0 && errno != ENOENT) return plat_host_error(errno);
  return 0;
}

int plat_sync_entries(Handle dir) {
  if (retry_interrupted([&] { return ::fsync(dir); }, Retry::kUntilInterrupt) == 0) return 0;
  return plat_host_error(errno);
}

}  // namespace telvarn
