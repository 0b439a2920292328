// Files mapped into memory for reading: a file the program keeps for
// itself, such as an index it made, read in place instead of copied.
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "common/platform/host.h"

namespace telvarn {

int plat_map_own_file(const std::string& host_path, MappedFile* map) {
  *map = MappedFile{};
  if (g_interrupt) return kErrInterrupted;
  // Never through a symbolic link, and never a FIFO that could hold the
  // open: the file must be a regular file of the running user.
  int fd = retry_interrupted([&] {
    return ::open(host_path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  });
  if (fd < 0) return plat_host_error(errno == ELOOP ? EACCES : errno, host_path);
  struct stat st;
  int e = 0;
  if (::fstat(fd, &st) != 0)
    e = plat_host_error(errno, host_path);
  else if (!S_ISREG(st.st_mode) || st.st_uid != ::geteuid())
    e = note_failure(kErrAccessDenied, EACCES);
  else if (st.st_size == 0)
    map->size = 0;  // nothing to map; the caller finds it too short
  if (e == 0 && st.st_size > 0) {
    // The pages are wanted at once, all of them: one call maps them from
    // the page cache instead of a fault for each.
    void* p = ::mmap(nullptr, std::size_t(st.st_size), PROT_READ, MAP_PRIVATE | MAP_POPULATE,
                     fd, 0);
    if (p == MAP_FAILED) {
      e = errno == ENOMEM ? kErrNoMemory : plat_host_error(errno, host_path);
    } else {
      map->data = static_cast<const unsigned char*>(p);
      map->size = std::size_t(st.st_size);
    }
  }
  ::close(fd);
  return e;
}

void plat_unmap(MappedFile* map) {
  if (map->data != nullptr) ::munmap(const_cast<unsigned char*>(map->data), map->size);
  *map = MappedFile{};
}

int plat_path_state(const std::string& host_path, FileState* state) {
  struct stat st;
  if (::stat(host_path.c_str(), &st) != 0) return plat_host_error(errno, host_path);
  *state = plat_state_of(st);
  return 0;
}

}  // namespace telvarn
