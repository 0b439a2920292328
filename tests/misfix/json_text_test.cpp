// The one JSON string writer of --json and the language server: the
// escapes, each stray byte a U+FFFD, and on any bytes a string that a JSON
// parser takes back as the text made valid UTF-8.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <random>
#include <string>

#include "misfix/engine/json_text.h"

namespace {

std::string json_string(std::string_view s) {
  std::string out;
  misfix::append_json_string(out, s);
  return out;
}

const std::string kReplacement = "\xef\xbf\xbd";

TEST(JsonText, EscapesAndStrayBytes) {
  struct Case {
    std::string text;
    std::string written;  // between the quotes
  };
  const Case cases[] = {
      {"", ""},
      {"plain words", "plain words"},
      {"q\"b\\s/", "q\\\"b\\\\s/"},
      {std::string("nul\0tab\tnl\nesc\x1b" "del\x7f", 19),
       "nul\\u0000tab\\u0009nl\\u000aesc\\u001bdel\\u007f"},
      // Printable UTF-8 of every length as it is; a C1 control and the
      // marks that reorder or hide text escaped.
      {"caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80", "caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80"},
      {"\xc2\x9b \xe2\x80\x8b \xe2\x80\xae \xef\xbb\xbf", "\\u009b \\u200b \\u202e \\ufeff"},
      // One U+FFFD for each byte that is no part of valid UTF-8: a Latin-1
      // byte, a lone continuation, a sequence cut short (before an ASCII
      // letter and at the end), an overlong form, a surrogate, a byte that
      // no UTF-8 has.
      {"caf\xe9", "caf" + kReplacement},
      {"\x80x", kReplacement + "x"},
      {"\xe2\x82x", kReplacement + kReplacement + "x"},
      {"end\xf0\x9f\x98", "end" + kReplacement + kReplacement + kReplacement},
      {"\xc0\xaf", kReplacement + kReplacement},
      {"\xed\xa0\x80", kReplacement + kReplacement + kReplacement},
      {"\xff\"", kReplacement + "\\\""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(json_string(c.text), "\"" + c.written + "\"") << c.written;
  }
}

// Any bytes: the string is JSON, and it reads back as valid_utf8 makes the
// bytes; valid UTF-8 is kept whole.
TEST(JsonText, AnyBytesReadBackAsTheirValidUtf8) {
  std::mt19937 random(33);
  const std::string pieces[] = {"a", "Z", "\"", "\\", "\n", std::string(1, '\0'), "\x7f",
                                "\xc3\xa9", "\xe2\x80\xae", "\xf0\x9f\x98\x80", "\xc2\x85"};
  for (int round = 0; round < 2000; ++round) {
    std::string text;
    int n = static_cast<int>(random() % 12);
    for (int i = 0; i < n; ++i) {
      if (random() % 3 == 0) text += char(random() % 256);
      else text += pieces[random() % std::size(pieces)];
    }
    std::string written = json_string(text);
    nlohmann::json read = nlohmann::json::parse(written, nullptr, false);
    ASSERT_TRUE(read.is_string()) << written;
    std::string valid = misfix::valid_utf8(text);
    EXPECT_EQ(read.get<std::string>(), valid) << written;
    EXPECT_EQ(misfix::valid_utf8(valid), valid);
    EXPECT_EQ(json_string(valid), written);
  }
}

}  // namespace
