// The file names the suite looks for and makes.
#pragma once

#include <string_view>

namespace telvarn {

// The dictionary file's default name, looked for by the checker in the
// current directory and along PATH.
inline constexpr std::string_view kDictionaryName = "TELVARN.LIS";
// The extension of a misspelling list, put in place of the source name's.
inline constexpr std::string_view kMisspellingExtension = ".MIS";

}  // namespace telvarn
