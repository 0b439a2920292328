// The dictionary search: "TELVARN.LIS" in the current directory, then in
// each directory of PATH in order, the first candidate that opens winning.
//
// PATH is found by walking the environment strings: the first string that
// begins with "PATH=" (upper case) followed by at least one character
// supplies the path list, and only the first 255 characters of a string are
// looked at.  The host's own search list (a value starting with "/", its ":"
// shown as ";") is taken whole: real ones are often longer than that.  The
// list is split at ";" and an empty element ends the search.
//
// When none of those opens, the dictionary that came with the program is
// tried: "TELVARN.LIS" in the program's own directory, then in
// "../share/telvarn" from there, where an installed suite keeps its data.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/textfile.h"

namespace telvarn {

inline constexpr std::size_t kDictionaryBufferSize = 65536;

// Where an installed suite keeps its dictionary, from the programs'
// directory.
inline constexpr std::string_view kInstalledDataDirectory = "../share/telvarn";

// The value of PATH, or the empty string.
std::string path_lookup(const std::vector<std::string>& environment);

// Takes the next element off the front of `path_list`; empty when none is
// left.
std::string next_path_element(std::string& path_list);

// What joins a non-empty path element to the file name: nothing when the
// element's first ":" or, failing that, its first "\" is its last character;
// otherwise "\".
std::string_view separator_for(std::string_view element);

// The element, its separator and "TELVARN.LIS", cut to 255 characters; a
// host directory (one starting with "/") is kept whole.
std::string candidate_name(std::string_view element);

// Opens the first candidate into `dictionary` through `buffer`.  Returns 0
// when it is open for reading; otherwise it stays closed and the result is
// the error number of the last candidate tried.
int dictionary_search(TextFile& dictionary, std::span<unsigned char> buffer,
                      const std::vector<std::string>& environment);

// The two places of the dictionary that came with the program, as host
// paths, in the order they are tried; none when the directory is unknown
// (empty).
std::vector<std::string> program_dictionary_paths(const std::string& program_directory);

// Opens the first of those into `dictionary`; the result as for the search.
int program_dictionary_search(TextFile& dictionary, std::span<unsigned char> buffer,
                              const std::string& program_directory);

}  // namespace telvarn
