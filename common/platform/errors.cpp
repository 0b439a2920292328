// The suite's error numbers for what the host reports, and the texts of
// failures for the Linux tools' messages.
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "common/platform/host.h"

namespace telvarn {

namespace {

// The last failure of this thread: the number it was reported as and the
// host's cause, 0 where the platform itself refused.
thread_local int t_failure_number = 0;
thread_local int t_failure_cause = 0;

bool is_directory(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

int suite_number(int e, const std::string& path) {
  switch (e) {
    case ENOENT:
      return is_directory(plat_directory_of(path)) ? kErrFileNotFound : kErrPathNotFound;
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
    default:
      return e;
  }
}

}  // namespace

int note_failure(int number, int cause) {
  t_failure_number = number;
  t_failure_cause = cause;
  return number;
}

int plat_host_error(int e, const std::string& path) {
  if (e == 0) return 0;
  if (e == EINTR) return kErrInterrupted;
  return note_failure(suite_number(e, path), e);
}

int plat_host_error(int e) { return plat_host_error(e, std::string(".")); }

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
      return plat_error_text(number);
    default:
      return std::strerror(cause);
  }
}

}  // namespace telvarn
