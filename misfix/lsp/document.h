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

#include "markup/markup.h"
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
  // The text as the last check left it: its prose, as the markup filter
  // reads the whole of it, its size and where the checker stopped reading.
  // What an edit did to the filter's reading outside the bytes it touched
  // is told against these.
  bool checked = false;
  std::vector<markup::Range> prose;
  std::size_t checked_size = 0;
  std::size_t checked_end = 0;
};

// Where the lines of the text start: a CR, an LF or a CR LF ends a line.
void index_lines(OpenDocument& d);

// The byte that a position names: a line past the last is the end of the
// text, a character past the end of its line is the line's end.
std::size_t byte_at(const OpenDocument& d, Position p, Units units);

// The position of a byte.
Position position_of(const OpenDocument& d, std::size_t byte, Units units);

// A walk down the text for the positions of bytes asked in text order: each
// line's units are counted once, however many misspellings it holds.
struct PositionWalk {
  std::size_t line = 0;
  UnitWalk along;  // within `line`
};

// The position of a byte, as position_of gives it, walked on from `walk`.
Position position_of(const OpenDocument& d, std::size_t byte, Units units, PositionWalk& walk);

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

// The parts of the text to check again, in order, none touching another:
// the paragraphs that edits touched, and every paragraph in which the
// markup filter's reading of the whole text (`prose`, as it is now) or
// where the checker stops reading (`text_end`) is not what it was at the
// last check.  A fence, a comment, math or a verbatim block that an edit
// opens or closes reaches past the paragraph the edit is in; a paragraph
// whose prose is as it was has the same misspellings.  The whole text
// before its first check.
std::vector<markup::Range> parts_to_check(const OpenDocument& d,
                                          const std::vector<markup::Range>& prose,
                                          std::size_t text_end);

// The check of the text as it is now done: `prose` and `text_end` are the
// ones its parts were checked by, and nothing is left to check.
void record_check(OpenDocument& d, std::vector<markup::Range> prose, std::size_t text_end);

// The findings of [from, to) replaced by `found`, which are in text order
// and within it; findings that overlap it are dropped.
void replace_findings(OpenDocument& d, std::size_t from, std::size_t to,
                      std::vector<Finding> found);

}  // namespace misfix
