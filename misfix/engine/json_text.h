// The one rule for text that misfix writes into JSON, --json's lines and
// the language server's messages alike, so that every client reads valid
// UTF-8 whatever bytes a name or a document holds:
//
//   - a printable character (display.h) is written as it is;
//   - `"` and `\` are escaped with a backslash;
//   - every other character, the controls (C0, DEL, C1) and the invisible
//     marks that reorder or hide text, is a \u escape of four lowercase
//     hex digits (each of them is below U+10000);
//   - each byte that is no part of valid UTF-8 (utf8.h) is U+FFFD, one
//     for each such byte.
//
// Words never hold such bytes (they separate words); a file name, a path in
// a message or a document's URI may.
#pragma once

#include <string>
#include <string_view>

namespace misfix {

// `s` as a JSON string, quotes included, appended to `out`.
void append_json_string(std::string& out, std::string_view s);

// `s` with each byte that is no part of valid UTF-8 as U+FFFD: the text
// that the server hands to its JSON library, which takes only valid UTF-8.
std::string valid_utf8(std::string_view s);

}  // namespace misfix
