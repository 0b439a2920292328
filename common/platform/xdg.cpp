/*
 * Works out a user's data and cache directories from the environment strings, as paths only, and
 * separately makes a directory along with its missing parents.
 */
#include "common/xdg.h"

#include <sys/stat.h>

#include <cerrno>
#include <string_view>

#include "common/platform/host.h"

namespace telvarn {

namespace {

// The value of `name` among the environment strings; empty when unset.
std::string_view environment_value(const std::vector<std::string>& environment,
                                   std::string_view name) {
  for (const std::string& entry : environment) {
    std::string_view e(entry);
    // The strict size test keeps the index of '=' in range, and that '=' stops HOME from matching
    // "HOMEX=/a".
    if (e.size() > name.size() && e.substr(0, name.size()) == name && e[name.size()] == '=')
      return e.substr(name.size() + 1);
  }
  return {};
}

bool absolute(std::string_view path) { return !path.empty() && path.front() == '/'; }

// The directory that `variable` names when it is absolute, otherwise
// `under_home` in the home directory.
std::string xdg_directory(const std::vector<std::string>& environment, std::string_view variable,
                          std::string_view under_home) {
  std::string_view given = environment_value(environment, variable);
  if (absolute(given)) return std::string(given);
  std::string_view home = environment_value(environment, "HOME");
  // Without an absolute HOME the result is empty; callers must test for it, since
  // xdg_make_directories returns 0 for an empty path having made nothing.
  if (!absolute(home)) return {};
  std::string path(home);
  // A HOME of "/" gives "/.cache", not "//.cache".
  if (path.back() != '/') path += '/';
  return path + std::string(under_home);
}

}  // namespace

std::string xdg_data_home(const std::vector<std::string>& environment) {
  return xdg_directory(environment, "XDG_DATA_HOME", ".local/share");
}

std::string xdg_cache_home(const std::vector<std::string>& environment) {
  return xdg_directory(environment, "XDG_CACHE_HOME", ".cache");
}

int xdg_make_directories(const std::string& directory) {
  // Starting at 1 skips the root's slash: "/a/b" is tried as "/a", then "/a/b".
  for (std::size_t at = 1; at <= directory.size(); ++at) {
    if (at < directory.size() && directory[at] != '/') continue;
    std::string part = directory.substr(0, at);
    struct stat st;
    if (::stat(part.c_str(), &st) == 0) {
      if (!S_ISDIR(st.st_mode)) return plat_host_error(ENOTDIR, part);
      continue;
    }
    // Another process may make the directory after the stat, so EEXIST is no failure.
    if (::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) return plat_host_error(errno, part);
  }
  return 0;
}

}  // namespace telvarn
