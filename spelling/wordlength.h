// The longest word: the scanner cuts words at this length, and the lists are
// compared on as many bytes of each line.
#pragma once

#include <cstddef>

namespace telvarn {

inline constexpr std::size_t kMaxWordLength = 16;

}  // namespace telvarn
