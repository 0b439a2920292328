/*
 * Reads the case pattern of a written word and puts a suggestion into it. When both strings are
 * plain ASCII, the bytes are tested and shifted directly; otherwise characters are decoded with
 * utf8_character, then classed and converted by libunistring. The pattern comes from the written
 * word alone, and the suggestion is then changed whole, at its first character, or not at all. No
 * state is kept between calls.
 */
#include "unicode/case.h"

#include <unicase.h>
#include <unictype.h>
#include <uninorm.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>

#include "common/runtime.h"
#include "unicode/utf8.h"

namespace misfix {

namespace {

bool ascii_only(std::string_view s) {
  for (char c : s)
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  return true;
}

// The case pattern of a written word: how many letters, how many of them
// capitals, and whether the first is one.
struct CasePattern {
  std::size_t letters = 0;
  std::size_t capitals = 0;
  bool first_capital = false;
};

CasePattern ascii_pattern(std::string_view written) {
  CasePattern p;
  for (char c : written) {
    if (c >= 'A' && c <= 'Z') ++p.capitals;
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) ++p.letters;
  }
  p.first_capital = !written.empty() && written[0] >= 'A' && written[0] <= 'Z';
  return p;
}

// A titlecase letter such as U+01C5 is one character that holds a capital, so it counts too.
bool is_capital(std::uint32_t cp) {
  return uc_is_general_category(cp, UC_UPPERCASE_LETTER) ||
         uc_is_general_category(cp, UC_TITLECASE_LETTER);
}

CasePattern utf8_pattern(std::string_view written) {
  CasePattern p;
  bool first = true;
  for (std::size_t i = 0; i < written.size();) {
    std::uint32_t cp = 0;
    std::size_t n = utf8_character(written.substr(i), &cp);
    if (n == 0) {  // a byte of no character: no letter
      ++i;
      // A stray byte still takes the first place, so a capital after it does not set
      // first_capital.
      first = false;
      continue;
    }
    bool letter = uc_is_general_category(cp, UC_LETTER);
    p.letters += letter ? 1 : 0;
    p.capitals += letter && is_capital(cp) ? 1 : 0;
    if (first) p.first_capital = letter && is_capital(cp);
    first = false;
    i += n;
  }
  return p;
}

std::string upper_case(std::string_view s) {
  std::size_t length = 0;
  // With no buffer given, the result is allocated here and freed below; its length may differ from
  // the input's, as "ß" becomes "SS".
  std::uint8_t* u = u8_toupper(reinterpret_cast<const std::uint8_t*>(s.data()), s.size(), nullptr,
                               UNINORM_NFC, nullptr, &length);
  if (u == nullptr) {
    if (errno == ENOMEM) telvarn::library_memory_ran_out();
    return std::string(s);  // no valid UTF-8: as it is
  }
  std::string out(reinterpret_cast<const char*>(u), length);
  std::free(u);
  return out;
}

// `s` with its first character as a capital.
std::string first_upper_case(std::string_view s) {
  std::uint32_t cp = 0;
  std::size_t n = utf8_character(s, &cp);
  if (n == 0) return std::string(s);
  return upper_case(s.substr(0, n)) + std::string(s.substr(n));
}

}  // namespace

bool holds_capital(std::string_view text) {
  if (ascii_only(text)) return ascii_pattern(text).capitals > 0;
  return utf8_pattern(text).capitals > 0;
}

std::string with_case_of(std::string_view written, std::string_view suggestion) {
  // Both must be ASCII: with "NAIVE" and "naïve" the byte loop would leave the ï small.
  bool ascii = ascii_only(written) && ascii_only(suggestion);
  CasePattern p = ascii ? ascii_pattern(written) : utf8_pattern(written);
  // A single capital is not taken as all capitals: "A" has 1 of 1, so "an" becomes "An", not "AN".
  if (p.letters >= 2 && p.capitals == p.letters) {
    if (!ascii) return upper_case(suggestion);
    std::string out(suggestion);
    for (char& c : out)
      if (c >= 'a' && c <= 'z') c = char(c - 0x20);
    return out;
  }
  if (!p.first_capital || suggestion.empty()) return std::string(suggestion);
  if (!ascii) return first_upper_case(suggestion);
  std::string out(suggestion);
  if (out[0] >= 'a' && out[0] <= 'z') out[0] = char(out[0] - 0x20);
  return out;
}

}  // namespace misfix
