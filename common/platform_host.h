// What the files of the platform layer share among themselves: the one
// mapping of errno to the suite's numbers, and the one reading of what the
// host says of a file.  No code outside the platform layer includes this.
#pragma once

#include <sys/stat.h>

#include <string>

#include "common/platform.h"

namespace telvarn {

// The suite's number for an errno of a call on `path` (a missing file and a
// missing directory differ by what is there).
int plat_host_error(int e, const std::string& path);
int plat_host_error(int e);

// A file's state as a rewrite keeps it, from what the host says of it.
FileState plat_state_of(const struct stat& st);

}  // namespace telvarn
