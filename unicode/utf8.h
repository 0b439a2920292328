// The UTF-8 decoder that every reader of misfix's text shares: the words,
// the case patterns, the positions that editors count, the screens.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace misfix {

// The UTF-8 character at the start of `s`: its length, with its code point
// in *cp, or 0 when the bytes there are no valid UTF-8 (a stray or
// missing continuation byte, an overlong form, a surrogate, a value past
// U+10FFFF).
std::size_t utf8_character(std::string_view s, std::uint32_t* cp);

}  // namespace misfix
