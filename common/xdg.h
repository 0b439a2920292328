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

// The same for the directory of the user's private files (the personal
// dictionary, the suggestion index), which are then written there: the
// directories made, the last one must be a directory itself (no symbolic
// link), the user's own, that neither its group nor others can write, in a
// directory where others cannot put another in its place (one that others
// can write only with the sticky bit, as /tmp).  Otherwise another user
// could plant a link at a private file's name, and the user's next write
// would land on whatever it leads to.  Returns 0 or a platform error
// number; a directory refused is error 5, with *refusal saying why
// ("DIRECTORY: another user's directory").
int xdg_make_private_directory(const std::string& directory, std::string* refusal);

}  // namespace telvarn
