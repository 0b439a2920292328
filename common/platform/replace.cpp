// Replacing a file: the new file without a name, its link
// into place, its owner, mode and extended attributes, and the leftovers of
// runs that were killed.  The rules are listed in replace.h.
#include "common/replace.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <vector>

#include "common/platform/host.h"

namespace telvarn {

namespace {

// Links followed before a name counts as a loop, as the kernel counts them.
constexpr int kMostLinksFollowed = 40;
constexpr std::size_t kReadPiece = 1 << 16;
// The longest name a directory entry takes.
constexpr std::size_t kLongestName = NAME_MAX;
// A list of attributes or a value that grows between asking its size and
// reading it is asked again, this many times.
constexpr int kAttributeReadsTried = 8;
// The ACL that decides who may read: given after the permission bits, which
// would otherwise be taken for its mask.
constexpr std::string_view kAccessAcl = "system.posix_acl_access";
// Labels the host gives every new file itself; one the new file has and the
// old one lacks is the host's to keep.
constexpr std::string_view kHostLabels = "security.";
// What a file made without a previous one is created with; the umask or the
// directory's default ACL takes from it, as for any new file.
constexpr mode_t kNewFileMode = 0666;
// A file that will carry the old one's mode is made for its owner alone.
constexpr mode_t kOwnerOnly = 0600;
// The versions "NAME.~1~" to "NAME.~N~" tried, in turn, for one changed
// during its rename: a directory that holds them all is full of them.
constexpr int kMostKeptVersions = 1000;

struct Attribute {
  std::string name;
  std::string value;
};
using Attributes = std::vector<Attribute>;

// The new file while it is made.
struct NewFile {
  Handle handle = kNoHandle;
  std::string name;    // its name beside the target, once it has one
  bool named = false;  // the name is there and is this file's
};

Replacement failed(int error) { return {Replaced::kFailed, error, {}}; }

Replacement not_kept(std::string what, int error) {
  return {Replaced::kNotKept, error, std::move(what)};
}

std::string base_of(const std::string& path) {
  std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string joined(const std::string& dir, const std::string& name) {
  return dir == "/" ? "/" + name : dir + "/" + name;
}

// A host path as the host resolves it, or "" with errno set.
std::string real_path(const std::string& path) {
  char* real = ::realpath(path.c_str(), nullptr);
  if (real == nullptr) return {};
  std::string resolved = real;
  std::free(real);
  return resolved;
}

// The text of a symbolic link, or "" with errno set.
std::string link_text(const std::string& path) {
  std::string text(256, '\0');
  for (;;) {
    ssize_t n = ::readlink(path.c_str(), text.data(), text.size());
    if (n < 0) return {};
    if (std::size_t(n) < text.size()) {
      text.resize(std::size_t(n));
      return text;
    }
    text.resize(text.size() * 2);
  }
}

bool is_attribute_support_missing(int e) { return e == ENOTSUP || e == ENOSYS; }

// The names of a list the host gives, each ended by a NUL.
std::vector<std::string> split_names(const std::string& list) {
  std::vector<std::string> names;
  for (std::size_t at = 0; at < list.size();) {
    std::size_t end = list.find('\0', at);
    if (end == std::string::npos) end = list.size();
    if (end > at) names.emplace_back(list.substr(at, end - at));
    at = end + 1;
  }
  return names;
}

// The attribute names of a file, by its path (the old file) or its handle
// (the new one).  A file system without attributes has none.  Returns 0 or
// an errno.
int attribute_names(const std::string* path, Handle h, std::vector<std::string>* names) {
  names->clear();
  std::string list;
  for (int tries = 0; tries < kAttributeReadsTried; ++tries) {
    ssize_t n = path ? ::llistxattr(path->c_str(), nullptr, 0) : ::flistxattr(h, nullptr, 0);
    if (n < 0) return is_attribute_support_missing(errno) ? 0 : errno;
    list.assign(std::size_t(n), '\0');
    if (n == 0) return 0;
    n = path ? ::llistxattr(path->c_str(), list.data(), list.size())
             : ::flistxattr(h, list.data(), list.size());
    if (n >= 0) {
      list.resize(std::size_t(n));
      *names = split_names(list);
      return 0;
    }
    if (errno != ERANGE) return errno;
  }
  return ERANGE;
}

// One attribute's value; *present is false when the file has no such
// attribute (any more).  Returns 0 or an errno.
int attribute_value(const std::string* path, Handle h, const std::string& name,
                    std::string* value, bool* present) {
  *present = false;
  for (int tries = 0; tries < kAttributeReadsTried; ++tries) {
    ssize_t n = path ? ::lgetxattr(path->c_str(), name.c_str(), nullptr, 0)
                     : ::fgetxattr(h, name.c_str(), nullptr, 0);
    if (n < 0) return errno == ENODATA || is_attribute_support_missing(errno) ? 0 : errno;
    value->assign(std::size_t(n), '\0');
    n = path ? ::lgetxattr(path->c_str(), name.c_str(), value->data(), value->size())
             : ::fgetxattr(h, name.c_str(), value->data(), value->size());
    if (n >= 0) {
      value->resize(std::size_t(n));
      *present = true;
      return 0;
    }
    if (errno == ENODATA) return 0;
    if (errno != ERANGE) return errno;
  }
  return ERANGE;
}

// Every extended attribute of the old file that the user can list.
Replacement read_attributes(const std::string& target, Attributes* attributes) {
  std::vector<std::string> names;
  if (int e = attribute_names(&target, kNoHandle, &names))
    return not_kept("its extended attributes", plat_host_error(e, target));
  for (const std::string& name : names) {
    Attribute a{name, {}};
    bool present = false;
    if (int e = attribute_value(&target, kNoHandle, name, &a.value, &present))
      return not_kept("its extended attribute " + name, plat_host_error(e, target));
    if (present) attributes->push_back(std::move(a));
  }
  return {};
}

const Attribute* find_attribute(const Attributes& attributes, std::string_view name) {
  for (const Attribute& a : attributes)
    if (a.name == name) return &a;
  return nullptr;
}

// ---- leftovers of runs that were killed --------------------------------------

// The name the new file has beside the target before it takes the target's:
// ".NAME.WRITER-PID".
std::string name_beside(const std::string& target, std::string_view writer) {
  std::string tail = ".";
  tail.append(writer).append("-").append(std::to_string(::getpid()));
  // A name near the longest one a directory takes gives up its end to the
  // tail; such a leftover is then cleared only when it is the user's.
  std::string base = base_of(target);
  if (base.size() + tail.size() + 1 > kLongestName) base.resize(kLongestName - tail.size() - 1);
  return joined(plat_directory_of(target), "." + base + tail);
}

// Reads ".NAME.WRITER-PID" into NAME and PID; false for any other name.
bool read_name_beside(std::string_view entry, std::string_view writer, std::string* for_name,
                      pid_t* pid) {
  std::size_t dash = entry.rfind('-');
  if (entry.size() < 2 || entry[0] != '.' || dash == std::string_view::npos) return false;
  std::string_view digits = entry.substr(dash + 1);
  if (digits.empty() || digits.size() > 9) return false;
  long number = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return false;
    number = number * 10 + (c - '0');
  }
  std::string_view head = entry.substr(0, dash);
  if (number <= 0 || head.size() <= writer.size() + 2 || !head.ends_with(writer) ||
      head[head.size() - writer.size() - 1] != '.')
    return false;
  *for_name = std::string(head.substr(1, head.size() - writer.size() - 2));
  *pid = pid_t(number);
  return true;
}

// A process of that number that this one can see.  This run's own number on
// a leftover is that of an earlier run: a run replaces one file at a time.
bool writer_running(pid_t pid) {
  if (pid == ::getpid()) return false;
  return ::kill(pid, 0) == 0 || errno != ESRCH;
}

// A new file that a killed run of this writer left: a regular file of one
// link under our form of name, owned by the user or by the owner of the
// file it was for, whose writer is gone.
bool is_leftover(const std::string& dir, const std::string& entry, std::string_view writer) {
  std::string for_name;
  pid_t pid = 0;
  if (!read_name_beside(entry, writer, &for_name, &pid)) return false;
  struct stat st;
  if (::lstat(joined(dir, entry).c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_nlink != 1)
    return false;
  if (st.st_uid != ::geteuid()) {
    struct stat of;
    if (::lstat(joined(dir, for_name).c_str(), &of) != 0 || of.st_uid != st.st_uid) return false;
  }
  return !writer_running(pid);
}

// Removes the leftovers of this writer in `dir`.  Returns 0 or a platform
// error number.
int remove_leftovers(const std::string& dir, std::string_view writer) {
  DIR* d = ::opendir(dir.c_str());
  if (d == nullptr) return plat_host_error(errno, dir);
  std::vector<std::string> leftovers;
  int e = 0;
  for (;;) {
    errno = 0;
    struct dirent* entry = ::readdir(d);
    if (entry == nullptr) {
      e = errno;
      break;
    }
    if (is_leftover(dir, entry->d_name, writer)) leftovers.emplace_back(entry->d_name);
  }
  ::closedir(d);
  if (e != 0) return plat_host_error(e, dir);
  for (const std::string& name : leftovers) {
    std::string path = joined(dir, name);
    if (::unlink(path.c_str()) != 0 && errno != ENOENT) return plat_host_error(errno, path);
  }
  return 0;
}

// ---- the new file ----------------------------------------------------------

mode_t creation_mask() {
  mode_t mask = ::umask(0);
  ::umask(mask);
  return mask;
}

// A file of no name in `dir`, which vanishes if the run ends before it is
// linked in.  *possible is false when the file system makes none.
int create_unnamed(const std::string& dir, mode_t mode, NewFile& f, bool* possible) {
  *possible = true;
  int fd = retry_interrupted([&] { return ::open(dir.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, mode); });
  if (fd >= 0) {
    f.handle = fd;
    return 0;
  }
  // Older kernels take the flag for O_DIRECTORY alone (EISDIR).
  if (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL) {
    *possible = false;
    return 0;
  }
  return plat_host_error(errno, dir);
}

// A file under the name beside the target, for the owner alone.
int create_named(NewFile& f) {
  int fd = retry_interrupted(
      [&] { return ::open(f.name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, kOwnerOnly); });
  if (fd < 0) return plat_host_error(errno, f.name);
  f.handle = fd;
  f.named = true;
  return 0;
}

// Gives the unnamed file open as `h` the name `name`, never one that is
// there.  Linking a descriptor takes a privilege; the same link through
// /proc takes none.  Returns 0 or a platform error number.
int link_handle(Handle h, const std::string& name) {
  if (retry_interrupted([&] { return ::linkat(h, "", AT_FDCWD, name.c_str(), AT_EMPTY_PATH); }) == 0)
    return 0;
  if (errno != ENOENT && errno != EPERM) return plat_host_error(errno, name);
  std::string self = "/proc/self/fd/" + std::to_string(h);
  if (retry_interrupted([&] {
        return ::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW);
      }) != 0)
    return plat_host_error(errno, name);
  return 0;
}

// Gives the unnamed file its name beside the target.
int link_unnamed(NewFile& f) {
  if (int e = link_handle(f.handle, f.name)) return e;
  f.named = true;
  return 0;
}

// The new file goes: its handle closed, its name removed.
void discard(NewFile& f) {
  if (f.handle != kNoHandle) plat_close(f.handle);
  f.handle = kNoHandle;
  if (f.named) ::unlink(f.name.c_str());
  f.named = false;
}

// ---- what the new file keeps of the old one ------------------------------------

// Removes the attributes that the directory gave the new file and the old
// one lacks (an ACL inherited from a default one), but for the host's labels.
Replacement drop_attributes_not_kept(Handle h, const Attributes& kept) {
  std::vector<std::string> names;
  if (int e = attribute_names(nullptr, h, &names))
    return not_kept("its extended attributes", plat_host_error(e));
  for (const std::string& name : names) {
    if (find_attribute(kept, name) != nullptr || name.starts_with(kHostLabels)) continue;
    if (::fremovexattr(h, name.c_str()) != 0 && errno != ENODATA)
      return not_kept("its extended attributes, without " + name, plat_host_error(errno));
  }
  return {};
}

// Gives the new file one attribute of the old, unless it has it already.
Replacement give_attribute(Handle h, const Attribute& a) {
  std::string value;
  bool present = false;
  if (attribute_value(nullptr, h, a.name, &value, &present) == 0 && present && value == a.value)
    return {};
  if (::fsetxattr(h, a.name.c_str(), a.value.data(), a.value.size(), 0) != 0)
    return not_kept("its extended attribute " + a.name, plat_host_error(errno));
  return {};
}

// Gives the new file the old one's group, owner, permission bits and
// extended attributes.  The order matters: a change of owner clears the
// set-id bits and a file's capabilities, so it comes first; the user.
// attributes need write permission, so they come before the mode; the
// access ACL sets the group bits from its mask, so it comes after the mode.
Replacement keep_what_the_old_file_had(Handle h, const FileState& old,
                                       const Attributes& attributes) {
  struct stat st;
  if (::fstat(h, &st) != 0) return failed(plat_host_error(errno));
  if (st.st_gid != gid_t(old.group) && ::fchown(h, uid_t(-1), gid_t(old.group)) != 0)
    return not_kept("its group", plat_host_error(errno));
  if (st.st_uid != uid_t(old.owner) && ::fchown(h, uid_t(old.owner), gid_t(-1)) != 0)
    return not_kept("its owner", plat_host_error(errno));
  Replacement r = drop_attributes_not_kept(h, attributes);
  for (std::size_t i = 0; r.outcome == Replaced::kDone && i < attributes.size(); ++i)
    if (attributes[i].name != kAccessAcl) r = give_attribute(h, attributes[i]);
  if (r.outcome != Replaced::kDone) return r;
  if (::fchmod(h, mode_t(old.mode)) != 0) return not_kept("its mode", plat_host_error(errno));
  if (const Attribute* acl = find_attribute(attributes, kAccessAcl)) {
    r = give_attribute(h, *acl);
    if (r.outcome != Replaced::kDone) return r;
  }
  // What the host made of it all.
  if (::fstat(h, &st) != 0) return failed(plat_host_error(errno));
  if ((st.st_mode & 07777) != old.mode) return not_kept("its mode", kErrAccessDenied);
  if (st.st_uid != uid_t(old.owner)) return not_kept("its owner", kErrAccessDenied);
  if (st.st_gid != gid_t(old.group)) return not_kept("its group", kErrAccessDenied);
  return {};
}

// ---- the checks against the file as it was read ------------------------------

// Reads an open file from its start until its end or until it holds more
// than `most` bytes.  Returns 0 or a platform error number.
int read_from_start(Handle fd, std::size_t most, std::string* bytes) {
  bytes->clear();
  int e = 0;
  while (e == 0 && bytes->size() <= most) {
    std::size_t have = bytes->size();
    bytes->resize(have + kReadPiece);
    std::size_t got = 0;
    e = plat_read_at(fd, std::int64_t(have), bytes->data() + have, kReadPiece, &got);
    bytes->resize(have + got);
    if (got == 0) break;
  }
  return e;
}

// Whether the file at `target` is still the one that was read: the same
// file, in the same state, with the same bytes (a file system whose times
// are coarse may show two writes at one time).  Whatever took its name is
// opened without waiting (a FIFO) and not followed (a link).  When it is,
// it stays open as *held, for the look after the rename.
int still_as_read(const std::string& target, const AsRead& as_read, bool* same, Handle* held) {
  *same = false;
  *held = kNoHandle;
  int fd = retry_interrupted(
      [&] { return ::open(target.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC); });
  if (fd < 0) return errno == ENOENT || errno == ELOOP ? 0 : plat_host_error(errno, target);
  struct stat st;
  int e = ::fstat(fd, &st) != 0 ? plat_host_error(errno) : 0;
  bool state_same = e == 0 && S_ISREG(st.st_mode) && same_state(plat_state_of(st), as_read.state);
  std::string bytes;
  // One byte past the size read, to see a file that grew.
  if (state_same) e = read_from_start(fd, as_read.bytes.size(), &bytes);
  *same = e == 0 && state_same && bytes == as_read.bytes;
  if (*same) {
    *held = fd;
    return 0;
  }
  int c = plat_close(fd);
  return e != 0 ? e : c;
}

// The look after the rename, at the old file held open across it: whether
// its bytes are still those read, its size and its time of last write too
// (the rename took its last name, which moved its time of change).  When
// they are not, *now holds all it has.
int unchanged_after_rename(Handle old, const AsRead& as_read, bool* same, std::string* now) {
  *same = false;
  struct stat st;
  if (::fstat(old, &st) != 0) return plat_host_error(errno);
  FileState state = plat_state_of(st);
  bool state_same = state.size == as_read.state.size &&
                    state.modified_ns == as_read.state.modified_ns;
  std::size_t most = state_same ? as_read.bytes.size() : std::size_t(-1) - 1;
  if (int e = read_from_start(old, most, now)) return e;
  *same = state_same && *now == as_read.bytes;
  // All of it, to keep.
  if (!*same && now->size() > most)
    if (int e = read_from_start(old, std::size_t(-1) - 1, now)) return e;
  return 0;
}

// The last look before the rename: the file at the name is still in the
// state it was read in.
bool unchanged_at_name(const std::string& target, const FileState& expected) {
  struct stat st;
  return ::lstat(target.c_str(), &st) == 0 && same_state(plat_state_of(st), expected);
}

// ---- the replacement, step by step ---------------------------------------------

// Writes the new file's bytes and gives it what the old file had (or the
// mode of a new file, when it was made for its owner alone), then syncs it.
Replacement fill_new_file(NewFile& f, std::string_view bytes, bool old_exists, bool made_unnamed,
                          const FileState& old, const Attributes& attributes) {
  if (int e = plat_write(f.handle, bytes.data(), bytes.size())) return failed(e);
  if (old_exists) {
    Replacement r = keep_what_the_old_file_had(f.handle, old, attributes);
    if (r.outcome != Replaced::kDone) return r;
  } else if (!made_unnamed) {
    // Made for its owner alone, it now takes the mode of a new file.  (Under
    // a directory's default ACL the umask is then applied where a new file
    // ignores it; a file without a name has the mode of a new file at once.)
    if (::fchmod(f.handle, kNewFileMode & ~creation_mask()) != 0)
      return failed(plat_host_error(errno));
  }
  if (int e = plat_sync(f.handle)) return failed(e);
  return {};
}

// Links the complete file `k` in at the first name "TARGET.~N~" that is
// free; *kept_as gets the name.  Returns 0 or a platform error number.
int link_at_free_version(NewFile& k, bool unnamed, const std::string& target,
                         std::string* kept_as) {
  int e = 0;
  for (int n = 1; n <= kMostKeptVersions; ++n) {
    std::string name = target + ".~" + std::to_string(n) + "~";
    e = unnamed ? link_handle(k.handle, name)
        : retry_interrupted([&] { return ::link(k.name.c_str(), name.c_str()); }) == 0
            ? 0
            : plat_host_error(errno, name);
    if (e == 0) {
      *kept_as = name;
      return 0;
    }
    if (e != kErrFileExists) return e;
  }
  return e;
}

// Keeps `bytes`, the version of the old file that an edit made during the
// rename, beside the target as a new file is made (rule 8): what the old
// file had given to it, synced, and linked in at a free name.  *kept_as
// gets its name.  Returns 0 or a platform error number.
int keep_changed_version(Handle old, const std::string& target, const std::string& bytes,
                         std::string_view writer, const Attributes& attributes,
                         std::string* kept_as) {
  struct stat st;
  if (::fstat(old, &st) != 0) return plat_host_error(errno);
  NewFile k;
  k.name = name_beside(target, writer);
  bool unnamed = false;
  int e = create_unnamed(plat_directory_of(target), kOwnerOnly, k, &unnamed);
  if (e == 0 && !unnamed) e = create_named(k);
  if (e == 0) {
    Replacement r = fill_new_file(k, bytes, true, unnamed, plat_state_of(st), attributes);
    e = r.outcome == Replaced::kDone ? 0 : r.error != 0 ? r.error : kErrAccessDenied;
  }
  if (e == 0) e = link_at_free_version(k, unnamed, target, kept_as);
  discard(k);  // its name beside goes; the version's name stays
  return e;
}

// The old file, held open since the last look before the rename, looked at
// once more (rule 8), and closed.
Replacement look_after_rename(Handle old, const std::string& target, const AsRead& as_read,
                              std::string_view writer, const Attributes& attributes) {
  bool same = false;
  std::string now;
  int e = unchanged_after_rename(old, as_read, &same, &now);
  Replacement r;
  if (e != 0) {
    r = {Replaced::kNotLookedAfter, e, {}};
  } else if (!same) {
    r.outcome = Replaced::kChangedMeanwhile;
    r.error = keep_changed_version(old, target, now, writer, attributes, &r.what);
  }
  int c = plat_close(old);
  if (c != 0 && r.outcome == Replaced::kDone) r = {Replaced::kNotLookedAfter, c, {}};
  return r;
}

// Renames the complete new file over the target, once it is looked at for
// the last time, looks at the old one held open as `old` once more, and
// makes it all durable.
Replacement put_in_place(NewFile& f, const std::string& target, const AsRead* as_read,
                         Handle* old, std::string_view writer, const Attributes& attributes) {
  if (as_read != nullptr && !unchanged_at_name(target, as_read->state))
    return {Replaced::kChanged, 0, {}};
  if (plat_interrupted()) return failed(kErrInterrupted);
  if (retry_interrupted([&] { return ::rename(f.name.c_str(), target.c_str()); }) != 0)
    return failed(plat_host_error(errno, target));
  f.named = false;
  Replacement r;
  if (*old != kNoHandle) {
    r = look_after_rename(*old, target, *as_read, writer, attributes);
    *old = kNoHandle;
  }
  int e = plat_sync_directory(plat_directory_of(target));
  if (e != 0 && r.outcome == Replaced::kDone) return {Replaced::kNotDurable, e, {}};
  return r;
}

Replacement make_and_place(NewFile& f, Handle* held, const std::string& target,
                           std::string_view bytes, std::string_view writer,
                           const AsRead* as_read) {
  struct stat st;
  bool old_exists = ::lstat(target.c_str(), &st) == 0;
  if (!old_exists && errno != ENOENT) return failed(plat_host_error(errno, target));
  if (old_exists && !S_ISREG(st.st_mode)) return {Replaced::kNotRegular, 0, {}};
  FileState old = old_exists ? plat_state_of(st) : FileState{};
  if (as_read != nullptr && (!old_exists || !same_state(old, as_read->state)))
    return {Replaced::kChanged, 0, {}};
  Attributes attributes;
  if (old_exists) {
    Replacement r = read_attributes(target, &attributes);
    if (r.outcome != Replaced::kDone) return r;
  }
  std::string dir = plat_directory_of(target);
  if (int e = remove_leftovers(dir, writer)) return failed(e);
  f.name = name_beside(target, writer);
  bool unnamed = false;
  if (int e = create_unnamed(dir, old_exists ? kOwnerOnly : kNewFileMode, f, &unnamed))
    return failed(e);
  if (!unnamed)
    if (int e = create_named(f)) return failed(e);
  Replacement r = fill_new_file(f, bytes, old_exists, unnamed, old, attributes);
  if (r.outcome != Replaced::kDone) return r;
  if (as_read != nullptr) {
    bool same = false;
    if (int e = still_as_read(target, *as_read, &same, held)) return failed(e);
    if (!same) return {Replaced::kChanged, 0, {}};
  }
  if (unnamed)
    if (int e = link_unnamed(f)) return failed(e);
  int e = plat_close(f.handle);
  f.handle = kNoHandle;
  if (e != 0) return failed(e);
  return put_in_place(f, target, as_read, held, writer, attributes);
}

}  // namespace

int plat_write_target(const std::string& host_path, std::string* target) {
  if (host_path.empty()) return kErrFileNotFound;
  std::string path = host_path;
  for (int followed = 0;; ++followed) {
    std::string real = real_path(path);
    if (!real.empty()) {
      *target = real;
      return 0;
    }
    if (errno != ENOENT) return plat_host_error(errno, path);
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0) {
      if (errno != ENOENT) return plat_host_error(errno, path);
      // The last name is missing: the file is made under it, in a directory
      // that must exist.
      std::string base = base_of(path);
      if (base.empty() || base == "." || base == "..") return plat_host_error(ENOENT, path);
      std::string dir = real_path(plat_directory_of(path));
      if (dir.empty()) return plat_host_error(errno, path);
      *target = joined(dir, base);
      return 0;
    }
    // A link to nothing: its text is where the file goes.
    if (!S_ISLNK(st.st_mode)) return plat_host_error(ENOENT, path);
    if (followed == kMostLinksFollowed) return plat_host_error(ELOOP, path);
    std::string text = link_text(path);
    if (text.empty()) return plat_host_error(errno, path);
    path = text[0] == '/' ? text : joined(plat_directory_of(path), text);
  }
}

int plat_open_write_stream(const std::string& host_path, Handle* h) {
  *h = kNoHandle;
  // A FIFO's open waits for its reader; a Ctrl-C ends the wait.
  int fd = retry_interrupted([&] { return ::open(host_path.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC); },
                             Retry::kUntilInterrupt);
  if (fd < 0) return plat_host_error(errno, host_path);
  struct stat st;
  int e = 0;
  if (::fstat(fd, &st) != 0)
    e = plat_host_error(errno);
  else if (S_ISREG(st.st_mode))
    e = kErrAccessDenied;  // one that took the name meanwhile is replaced, never written into
  if (e != 0) {
    ::close(fd);
    return e;
  }
  *h = fd;
  return 0;
}

Replacement replace_file(const std::string& host_path, std::string_view bytes,
                         std::string_view writer, const AsRead* as_read) {
  // A device, a FIFO or a terminal, also behind a link (/dev/stdout), is
  // never taken the place of.
  struct stat st;
  if (::stat(host_path.c_str(), &st) == 0 && !S_ISREG(st.st_mode))
    return {Replaced::kNotRegular, 0, {}};
  std::string target;
  if (int e = plat_write_target(host_path, &target)) return failed(e);
  NewFile f;
  Handle old = kNoHandle;  // the old file, from the last look to the look after
  Replacement r = make_and_place(f, &old, target, bytes, writer, as_read);
  discard(f);  // nothing left once it is in place
  if (old != kNoHandle) plat_close(old);
  return r;
}

Replacement replace_private_file(const std::string& host_path, std::string_view bytes,
                                 std::string_view writer, const AsRead* as_read) {
  std::string base = base_of(host_path);
  if (base.empty() || base == "." || base == "..") return failed(plat_host_error(ENOENT, host_path));
  std::string dir = real_path(plat_directory_of(host_path));
  if (dir.empty()) return failed(plat_host_error(errno, host_path));
  NewFile f;
  Handle old = kNoHandle;  // the old file, from the last look to the look after
  Replacement r = make_and_place(f, &old, joined(dir, base), bytes, writer, as_read);
  discard(f);
  if (old != kNoHandle) plat_close(old);
  return r;
}

}  // namespace telvarn
