// A document that an editor holds open, as the language server keeps it:
// its text, where its lines start, the misspellings found in it, and the
// part that edits have touched since it was last checked.  Positions are
// lines and units within a line (UTF-16 code units or UTF-8 bytes); the
// misspellings are held by byte offsets and moved along by each edit, so
// that only what an edit touched is checked again.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "unicode/positions.h"

namespace misfix {

struct Position {
  std::size_t line = 0;
  std::size_t character = 0;
};

// A misspelled occurrence in an open document.
struct Finding {
  std::size_t offset = 0;  // bytes from the start of the text
  std::size_t length = 0;
  std::string checked;  // what suggestions are looked for: the word, folded
};

struct OpenDocument {
  std::string uri;
  std::string language;
  long long version = 0;
  std::string text;
  std::vector<std::size_t> line_starts;  // kept by index_lines
  std::vector<Finding> findings;         // in text order; none overlap
  // The bytes that edits touched since the last check: [dirty_begin,
  // dirty_end) of the text as it is now.
  bool dirty = false;
  std::size_t dirty_begin = 0;
  std::size_t dirty_end = 0;
};

// Where the lines of the text start: a CR, an LF or a CR LF ends a line.
void index_lines(OpenDocument& d);

// The byte that a position names: a line past the last is the end of the
// text, a character past the end of its line is the line's end.
std::size_t byte_at(const OpenDocument& d, Position p, Units units);

// The position of a byte.
Position position_of(const OpenDocument& d, std::size_t byte, Units units);

// The bytes [begin, end) replaced by `replacement`: findings after the edit
// are moved, the ones it touches are dropped, and the part touched joins
// what is to be checked again.  The lines are indexed again.
void edit_text(OpenDocument& d, std::size_t begin, std::size_t end, std::string_view replacement);

// The whole text replaced and to be checked.
void replace_text(OpenDocument& d, std::string text);

// The paragraph around the bytes [begin, end): from the start of the first
// line after the blank line before them (or the text's start) to the end
// of the line before the blank line after them (or the text's end).
void paragraph_around(const OpenDocument& d, std::size_t begin, std::size_t end,
                      std::size_t* from, std::size_t* to);

// The findings of [from, to) replaced by `found`, which are in text order
// and within it; findings that overlap it are dropped.
void replace_findings(OpenDocument& d, std::size_t from, std::size_t to,
                      std::vector<Finding> found);

}  // namespace misfix
