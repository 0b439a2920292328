// Where the Linux tools keep a user's own data, by the XDG base directory
// rules: $XDG_DATA_HOME when it is an absolute path, otherwise
// ~/.local/share; the cache beside it; and the directories made on the way
// there.
#pragma once

#include <string>
#include <vector>

namespace telvarn {

// The user's data directory from the environment strings ("NAME=VALUE"):
// XDG_DATA_HOME when it is set to an absolute path, otherwise
// $HOME/.local/share.  Empty when neither gives one (no absolute HOME).
std::string xdg_data_home(const std::vector<std::string>& environment);

// The user's cache directory, for files that can always be made again:
// XDG_CACHE_HOME when it is set to an absolute path, otherwise $HOME/.cache.
// Empty when neither gives one.
std::string xdg_cache_home(const std::vector<std::string>& environment);

// Makes each directory of the host path `directory` that is not there yet,
// from the top down, readable only by the user (mode 0700) as the rules
// ask for the directories they name.  Returns 0 or a platform error number.
int xdg_make_directories(const std::string& directory);

}  // namespace telvarn
