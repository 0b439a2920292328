#include "unicode/positions.h"

#include <cstdint>

#include "unicode/utf8.h"

namespace misfix {

namespace {

// The bytes of the character at the start of `s` (one for a stray byte)
// and the units it takes.
std::size_t next_character(std::string_view s, Units units, std::size_t* taken) {
  std::uint32_t cp = 0;
  std::size_t n = utf8_character(s, &cp);
  if (n == 0) {
    *taken = 1;
    return 1;
  }
  switch (units) {
    case Units::kCharacters:
      *taken = 1;
      break;
    case Units::kUtf16:
      *taken = cp >= 0x10000 ? 2 : 1;
      break;
    case Units::kUtf8:
      *taken = n;
      break;
  }
  return n;
}

}  // namespace

std::size_t units_of(std::string_view text, Units units) {
  if (units == Units::kUtf8) return text.size();
  std::size_t count = 0;
  for (std::size_t i = 0; i < text.size();) {
    std::size_t taken = 0;
    i += next_character(text.substr(i), units, &taken);
    count += taken;
  }
  return count;
}

std::size_t byte_at_units(std::string_view line, std::size_t count, Units units) {
  std::size_t passed = 0;
  std::size_t i = 0;
  while (i < line.size() && passed < count) {
    std::size_t taken = 0;
    std::size_t n = next_character(line.substr(i), units, &taken);
    if (passed + taken > count) break;  // inside this character: its start
    passed += taken;
    i += n;
  }
  return i;
}

std::size_t units_before(std::string_view line, std::size_t byte, Units units, UnitWalk& walk) {
  byte = byte < line.size() ? byte : line.size();
  if (byte < walk.byte) {
    walk.byte = 0;
    walk.units = 0;
  }
  for (;;) {
    std::size_t taken = 0;
    std::size_t n = walk.byte < byte ? next_character(line.substr(walk.byte), units, &taken) : 0;
    if (n == 0 || walk.byte + n > byte) break;
    walk.byte += n;
    walk.units += taken;
    ++walk.stepped;
  }
  // Cut off from the bytes after it, a character begun is no valid one:
  // each of its bytes is a stray one.
  return walk.units + (byte - walk.byte);
}

}  // namespace misfix
