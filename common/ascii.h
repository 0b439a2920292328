// ASCII letters in either case, as DOS names, file extensions, markup's
// tag names and protocol headers compare them; every other byte, UTF-8
// included, compares as itself.
#pragma once

#include <cstddef>
#include <string_view>

namespace telvarn {

constexpr char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? char(c + 0x20) : c; }

constexpr bool equal_ignoring_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (ascii_lower(a[i]) != ascii_lower(b[i])) return false;
  return true;
}

}  // namespace telvarn
