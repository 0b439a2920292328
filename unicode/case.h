// The case patterns of words as a document writes them: a suggestion or a
// replacement is written in the case of the occurrence it stands for.
#pragma once

#include <string>
#include <string_view>

namespace misfix {

// `suggestion` in the case pattern of the occurrence `written`: all upper
// case for a word written in capitals, a capital first letter for a word
// written with one; otherwise as it is.  Capitals of every script count,
// so "CAFÉ" and "Café" give their pattern to "café".
std::string with_case_of(std::string_view written, std::string_view suggestion);

// True when `text` holds a capital letter of any script.
bool holds_capital(std::string_view text);

}  // namespace misfix
