// Where a byte of a text stands in the units that editors count: the
// characters of the ispell pipe (code points, as the pipe counts them in
// UTF-8), and the UTF-16 code units or UTF-8 bytes of the language server's
// positions.  A byte that is no part of valid UTF-8 counts as one
// character, as Latin-1 reads it (one code point, one UTF-16 unit).
#pragma once

#include <cstddef>
#include <string_view>

namespace misfix {

enum class Units { kCharacters, kUtf16, kUtf8 };

// How many units the bytes of `text` take.
std::size_t units_of(std::string_view text, Units units);

// The byte of `line` at which `count` units have passed: the end of the
// character that a count inside it falls in never splits it, since a count
// inside one stands for its start; past the end, the end.
std::size_t byte_at_units(std::string_view line, std::size_t count, Units units);

// A walk along one line that counts units as it goes, so that the places
// of a line's many misspellings, asked in text order, are counted in one
// pass over it rather than each from the line's start.  It stands at the
// start of a character, with the units of the bytes before it.
struct UnitWalk {
  std::size_t byte = 0;
  std::size_t units = 0;
  std::size_t stepped = 0;  // characters walked over, all told: the work done
};

// The units of the first `byte` bytes of `line`, as units_of counts them,
// walked on from where `walk` stands (from the line's start when `byte` is
// behind it).  A count that ends inside a character counts its bytes as
// stray ones, as units_of does for the cut text.
std::size_t units_before(std::string_view line, std::size_t byte, Units units, UnitWalk& walk);

}  // namespace misfix
