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
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <string>

#include "common/platform/host.h"

namespace telvarn {

namespace {

struct WrittenOver {
  bool active = false;
  std::int64_t old_length = 0;   // the file's length at the open
  std::int64_t given = 0;        // bytes given so far, every one equal to the old
  Handle old_bytes = kNoHandle;  // the file open for reading; none: cut at the first write
};
// By descriptor.
WrittenOver g_written_over[kKnownDescriptors];
int g_files_written_over = 0;

void stop_writing_over(Handle h) {
  WrittenOver& w = g_written_over[h];
  if (w.old_bytes != kNoHandle) ::close(w.old_bytes);
  w = WrittenOver{};
  --g_files_written_over;
}

int cut_file(Handle h, std::int64_t length) {
  if (retry_interrupted([&] { return ::ftruncate(h, off_t(length)); }) != 0)
    return plat_host_error(errno);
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
    ssize_t got = retry_interrupted([&] {
      return ::pread(w.old_bytes, old, want, off_t(w.given + std::int64_t(same)));
    });
    if (got <= 0) return same;
    std::size_t k = 0;
    while (k < std::size_t(got) && old[k] == p[same + k]) ++k;
    same += k;
    if (k < std::size_t(got)) return same;
  }
  return same;
}

}  // namespace

bool is_written_over(Handle h) {
  return h >= 0 && h < kKnownDescriptors && g_written_over[h].active;
}

// Notes the file, and opens it a second time for reading, so that its old
// bytes can be compared with the new.  When that open fails or finds another
// file, the old bytes go at the first write.  The file is marked as changed
// now, as emptying it would mark it, since it may end with its bytes as they
// were.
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

// The bytes that agree with the old ones are only counted; the rest go in
// once the old bytes from the first that differs on are cut off.  Until the
// cut has succeeded the file holds its old bytes unchanged.
int write_over(Handle h, const unsigned char* p, std::size_t n) {
  WrittenOver& w = g_written_over[h];
  std::size_t same = agreeing_bytes(w, p, n);
  if (same == n) {
    w.given += std::int64_t(n);
    return 0;
  }
  std::int64_t from = w.given + std::int64_t(same);
  if (::lseek(h, off_t(from), SEEK_SET) < 0) return plat_host_error(errno);
  if (from < w.old_length)
    if (int e = cut_file(h, from)) return e;
  stop_writing_over(h);
  return write_all(h, p + same, n - same);
}

int finish_writing_over(Handle h) {
  WrittenOver& w = g_written_over[h];
  if (w.given < w.old_length)
    if (int e = cut_file(h, w.given)) return e;
  stop_writing_over(h);
  return 0;
}

void finish_all_writing_over() {
  for (Handle h = 0; g_files_written_over > 0 && h < kKnownDescriptors; ++h)
    if (g_written_over[h].active) finish_writing_over(h);
}

}  // namespace telvarn
