/*
 * Finds the per-user data and cache directories from a list of "NAME=value" strings, and creates
 * directories on request. Both lookups share one rule and return an empty string when neither the
 * variable nor HOME holds an absolute path. Creation is a separate step, with a stricter form that
 * also checks ownership and write permissions.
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
    // The '=' test keeps HOME from matching "HOMEPATH=/x"; the size test keeps that index in
    // range.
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
  // A relative value counts as unset.
  if (absolute(given)) return std::string(given);
  std::string_view home = environment_value(environment, "HOME");
  if (!absolute(home)) return {};
  std::string path(home);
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
  // For "/a/b" this handles "/a", then "/a/b"; starting at 1 skips the root, and an empty path
  // makes nothing.
  for (std::size_t at = 1; at <= directory.size(); ++at) {
    if (at < directory.size() && directory[at] != '/') continue;
    std::string part = directory.substr(0, at);
    struct stat st;
    if (::stat(part.c_str(), &st) == 0) {
      if (!S_ISDIR(st.st_mode)) return plat_host_error(ENOTDIR, part);
      continue;
    }
    // EEXIST is accepted because another process may create the directory after the stat.
    if (::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) return plat_host_error(errno, part);
  }
  return 0;
}

// `refusal` is filled only when a check below rejects the directory; after a failed system call it
// stays empty.
int xdg_make_private_directory(const std::string& directory, std::string* refusal) {
  refusal->clear();
  if (int e = xdg_make_directories(directory)) return e;
  struct stat st;
  if (::lstat(directory.c_str(), &st) != 0) return plat_host_error(errno, directory);
  std::string_view why;
  if (!S_ISDIR(st.st_mode))
    why = "a symbolic link, not a directory";
  else if (st.st_uid != ::geteuid())
    why = "another user's directory";
  else if ((st.st_mode & (S_IWGRP | S_IWOTH)) != 0)
    why = "others can write it";
  // "/a/b/" becomes "/a/b", then "/a/".
  std::string parent = directory.substr(0, directory.find_last_not_of('/') + 1);
  parent = parent.substr(0, parent.rfind('/') + 1);
  struct stat up;
  // Without the sticky bit, other users could rename or replace the directory inside such a
  // parent.
  if (why.empty() && !parent.empty() && ::stat(parent.c_str(), &up) == 0 &&
      (up.st_mode & S_IWOTH) != 0 && (up.st_mode & S_ISVTX) == 0)
    why = "in a directory others can write, without the sticky bit";
  if (why.empty()) return 0;
  *refusal = directory + ": " + std::string(why);
  return note_failure(kErrAccessDenied, 0);
}

}  // namespace telvarn
