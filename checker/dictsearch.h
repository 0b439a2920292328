// The dictionary search: "TELVARN.LIS" in the current directory, then in
// each directory of PATH in order, the first candidate that opens winning.
//
// PATH is found by walking the environment strings: the first string that
// holds "PATH=" (anywhere, upper case) followed by at least one character
// supplies the path list, and only the first 255 characters of a string are
// looked at.  The list is split at ";" and an empty element ends the search.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/textfile.h"

namespace telvarn {

inline constexpr std::size_t kDictionaryBufferSize = 65536;

// The value of PATH, or the empty string.
Name path_lookup(const std::vector<std::string>& environment);

// Takes the next element off the front of `path_list`; empty when none is
// left.
Name next_path_element(Name& path_list);

// What joins a non-empty path element to the file name: nothing when the
// element's first ":" or, failing that, its first "\" is its last character;
// otherwise "\".
std::string_view separator_for(std::string_view element);

// The element, its separator and "TELVARN.LIS", cut to 255 characters.
Name candidate_name(std::string_view element);

// Opens the first candidate into `dictionary` through `buffer`.  Returns 0
// when it is open for reading; otherwise it stays closed and the result is
// the error number of the last candidate tried.
int dictionary_search(TextFile& dictionary, std::span<unsigned char> buffer,
                      const std::vector<std::string>& environment);

}  // namespace telvarn
