// What the filters share: the document with a mark for each byte skipped,
// its lines, and the pieces of HTML that Markdown holds too.
#pragma once

#include <cstddef>
#include <cstring>
#include <string>
#include <string_view>

#include "common/ascii.h"
#include "markup/markup.h"

namespace markup::detail {

inline constexpr std::size_t kNone = std::string_view::npos;

struct Scan {
  std::string_view text;
  std::string skipped;  // one byte for each of the text's: 1 when skipped
};

inline void skip(Scan& s, std::size_t begin, std::size_t end) {
  if (end > s.text.size()) end = s.text.size();
  if (begin < end) std::memset(&s.skipped[begin], 1, end - begin);
}

inline bool is_skipped(const Scan& s, std::size_t at) { return s.skipped[at] != 0; }

inline bool is_ascii_letter(char c) { return (c | 0x20) >= 'a' && (c | 0x20) <= 'z'; }
inline bool is_digit(char c) { return c >= '0' && c <= '9'; }
inline bool is_alnum(char c) { return is_ascii_letter(c) || is_digit(c); }
inline bool is_blank(char c) { return c == ' ' || c == '\t'; }
inline bool is_line_end(char c) { return c == '\r' || c == '\n'; }
inline bool is_space(char c) { return is_blank(c) || is_line_end(c) || c == '\f' || c == '\v'; }
using telvarn::ascii_lower;

// True when `text` at `at` starts with `word`, letters in either case.
bool starts_with_folded(std::string_view text, std::size_t at, std::string_view word);

// Where `word` next starts at or after `from`, letters in either case; kNone
// when nowhere.
std::size_t find_folded(std::string_view text, std::size_t from, std::string_view word);

// The end of the character that starts at `at`: one byte, or a UTF-8
// lead byte with the continuation bytes after it, so that no skip ends in
// the middle of a character.
inline std::size_t character_end(std::string_view text, std::size_t at) {
  if (at >= text.size()) return text.size();
  std::size_t end = at + 1;
  if (static_cast<unsigned char>(text[at]) >= 0xC0)
    while (end < text.size() && end - at < 4 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
      ++end;
  return end;
}

// Where `c` first stands in [from, limit); kNone when nowhere there.
inline std::size_t find_before(std::string_view text, char c, std::size_t from, std::size_t limit) {
  if (limit > text.size()) limit = text.size();
  if (from >= limit) return kNone;
  const void* at = std::memchr(text.data() + from, c, limit - from);
  return at == nullptr ? kNone : std::size_t(static_cast<const char*>(at) - text.data());
}

// Where `c` first stands from `from` on in the line, before its CR or LF
// and before `limit`; kNone when nowhere there.
inline std::size_t find_in_line(std::string_view text, char c, std::size_t from, std::size_t limit) {
  if (limit > text.size()) limit = text.size();
  for (std::size_t i = from; i < limit && text[i] != '\r' && text[i] != '\n'; ++i)
    if (text[i] == c) return i;
  return kNone;
}

// One line: its bytes [begin, end), and where the next one begins (after
// its CR, LF or CR LF).
struct Line {
  std::size_t begin = 0;
  std::size_t end = 0;
  std::size_t next = 0;
};

Line line_at(std::string_view text, std::size_t at);

// True for a line of blanks and TABs only.
bool blank_line(std::string_view text, const Line& l);

// The first byte of the line that is not a blank or a TAB.
std::size_t first_nonblank(std::string_view text, const Line& l);

// The end of an HTML tag that starts with the "<" at `at`: just after its
// ">" (a ">" inside a quoted attribute value does not end it); kNone when
// the tag is not closed before `limit`.
std::size_t tag_end(std::string_view text, std::size_t at, std::size_t limit);

// The name of the tag starting at `at` ("<name" or "</name"), lower case;
// empty when there is none.
std::string tag_name(std::string_view text, std::size_t at, std::size_t limit);

// True when the tag at `at` is an end tag ("</...").
inline bool end_tag(std::string_view text, std::size_t at) {
  return at + 1 < text.size() && text[at + 1] == '/';
}

// Skips the tag [at, end): everything but the values of its alt and title
// attributes, which are prose (but for the entities in them).
void skip_tag(Scan& s, std::size_t at, std::size_t end);

// The end of a character reference (&amp; &#38; &#x26;) at `at`, just after
// its ";"; kNone when there is none there.
std::size_t entity_end(std::string_view text, std::size_t at, std::size_t limit);

// The filters, each marking what its mode skips.
void skip_markdown(Scan& s);
void skip_html(Scan& s);
void skip_tex(Scan& s);
void skip_man(Scan& s);
void skip_email(Scan& s);
void skip_gitcommit(Scan& s);
void skip_rst(Scan& s);
void skip_asciidoc(Scan& s);

// The names skipped in every mode: URLs, e-mail addresses, paths, dotted
// names, tokens with digits, and (unless kept) identifiers.  They are
// looked for in what the mode's filter left.
void skip_names(Scan& s, Identifiers identifiers);

}  // namespace markup::detail
