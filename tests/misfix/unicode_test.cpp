// The Unicode word's edges: the UTF-8 decoder at the first character of each
// lead byte's range (0xE0 starts the scripts from U+0800 up: Samaritan,
// Devanagari, Bengali, Tamil, Thai...), and the case pattern of a word whose
// last letter was typed after the shift key was let go.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "unicode/case.h"
#include "unicode/utf8.h"
#include "unicode/words.h"

namespace {

TEST(Utf8, EachLeadBytesFirstCharacterIsDecoded) {
  struct Case {
    std::string bytes;
    std::size_t length;
    std::uint32_t cp;
  };
  const Case cases[] = {
      {"\xc2\x80", 2, 0x80},
      {"\xe0\xa0\x80", 3, 0x800},        // the first of three bytes
      {"\xe0\xa4\x85", 3, 0x905},        // DEVANAGARI LETTER A
      {"\xe0\xb8\x81", 3, 0xe01},        // THAI CHARACTER KO KAI
      {"\xe1\x80\x80", 3, 0x1000},
      {"\xf0\x90\x80\x80", 4, 0x10000},  // the first of four bytes
  };
  for (const Case& c : cases) {
    std::uint32_t cp = 0;
    EXPECT_EQ(misfix::utf8_character(c.bytes, &cp), c.length) << std::hex << c.cp;
    EXPECT_EQ(cp, c.cp);
  }
}

TEST(Utf8, AWordOfAScriptFromU0800UpIsOneWord) {
  EXPECT_TRUE(misfix::is_one_word("\xe0\xa4\x95\xe0\xa4\xae"));  // Devanagari: KA, MA
  EXPECT_TRUE(misfix::valid_utf8("\xe0\xb8\x81\xe0\xb8\x82"));  // Thai: KO KAI, KHO KHAI
}

// Every lower-case letter counts as a letter of the pattern, "a" and "z" as
// much as any: "THa" is not written in capitals.
TEST(CasePattern, ALowerCaseLastLetterKeepsAWordOutOfCapitals) {
  struct Case {
    const char* written;
    const char* suggestion;
    const char* shown;
  };
  const Case cases[] = {
      {"THa", "the", "The"},
      {"DATa", "data", "Data"},
      {"FIz", "fizz", "Fizz"},
      {"THE", "the", "THE"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(misfix::with_case_of(c.written, c.suggestion), c.shown) << c.written;
}

}  // namespace
