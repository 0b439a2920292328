// The file names the suite looks for and makes.
#pragma once

#include <string_view>

namespace telvarn {

// The dictionary file's default name: the checker and misfix look for it in
// the current directory, along PATH, beside the program and in
// ../share/telvarn from there; dictupdate and dictcheck take it from the
// current directory when no other is named.
inline constexpr std::string_view kDictionaryName = "TELVARN.LIS";
// The extension of a misspelling list, put in place of the source name's.
inline constexpr std::string_view kMisspellingExtension = ".MIS";

}  // namespace telvarn
