#include "misfix/lsp/document.h"

#include <algorithm>

namespace misfix {

namespace {

// The end of the line that starts at `start`, before its line end.
std::size_t line_content_end(const OpenDocument& d, std::size_t line) {
  std::size_t end = line + 1 < d.line_starts.size() ? d.line_starts[line + 1] : d.text.size();
  std::size_t start = d.line_starts[line];
  if (end > start && d.text[end - 1] == '\n') --end;
  if (end > start && d.text[end - 1] == '\r') --end;
  return end;
}

// A line of nothing but blanks.
bool blank_line(std::string_view line) {
  return line.find_first_not_of(" \t\r\n\f\v") == std::string_view::npos;
}

std::string_view line_text(const OpenDocument& d, std::size_t line) {
  std::size_t start = d.line_starts[line];
  return std::string_view(d.text).substr(start, line_content_end(d, line) - start);
}

std::size_t line_of(const OpenDocument& d, std::size_t byte) {
  auto at = std::upper_bound(d.line_starts.begin(), d.line_starts.end(), byte);
  return std::size_t(at - d.line_starts.begin()) - 1;
}

// Where a position of the text before an edit of [begin, end) to
// `inserted` bytes stands after it; one inside the edit goes to its start
// (`to_start`) or to the end of what was put in.
std::size_t moved(std::size_t at, std::size_t begin, std::size_t end, std::size_t inserted,
                  bool to_start) {
  if (at < begin) return at;
  if (at >= end) return at - (end - begin) + inserted;
  return to_start ? begin : begin + inserted;
}

}  // namespace

void index_lines(OpenDocument& d) {
  d.line_starts.clear();
  d.line_starts.push_back(0);
  const char* text = d.text.data();
  std::size_t size = d.text.size();
  for (std::size_t i = 0; i < size; ++i) {
    if (text[i] == '\r' && i + 1 < size && text[i + 1] == '\n') ++i;
    if (text[i] == '\n' || text[i] == '\r') d.line_starts.push_back(i + 1);
  }
}

std::size_t byte_at(const OpenDocument& d, Position p, Units units) {
  if (p.line >= d.line_starts.size()) return d.text.size();
  std::size_t start = d.line_starts[p.line];
  return start + byte_at_units(line_text(d, p.line), p.character, units);
}

Position position_of(const OpenDocument& d, std::size_t byte, Units units) {
  byte = std::min(byte, d.text.size());
  std::size_t line = line_of(d, byte);
  std::size_t start = d.line_starts[line];
  return {line, units_of(std::string_view(d.text).substr(start, byte - start), units)};
}

void edit_text(OpenDocument& d, std::size_t begin, std::size_t end, std::string_view replacement) {
  begin = std::min(begin, d.text.size());
  end = std::clamp(end, begin, d.text.size());
  std::size_t inserted = replacement.size();
  std::vector<Finding> kept;
  kept.reserve(d.findings.size());
  for (Finding& f : d.findings) {
    if (f.offset + f.length < begin) {
      kept.push_back(std::move(f));
    } else if (f.offset > end) {
      f.offset = f.offset - (end - begin) + inserted;
      kept.push_back(std::move(f));
    }  // touching the edit: it is checked again with its paragraph
  }
  d.findings = std::move(kept);
  if (d.dirty) {
    d.dirty_begin = moved(d.dirty_begin, begin, end, inserted, true);
    d.dirty_end = moved(d.dirty_end, begin, end, inserted, false);
    d.dirty_begin = std::min(d.dirty_begin, begin);
    d.dirty_end = std::max(d.dirty_end, begin + inserted);
  } else {
    d.dirty = true;
    d.dirty_begin = begin;
    d.dirty_end = begin + inserted;
  }
  d.text.replace(begin, end - begin, replacement);
  index_lines(d);
}

void replace_text(OpenDocument& d, std::string text) {
  d.text = std::move(text);
  d.findings.clear();
  d.dirty = true;
  d.dirty_begin = 0;
  d.dirty_end = d.text.size();
  index_lines(d);
}

void paragraph_around(const OpenDocument& d, std::size_t begin, std::size_t end,
                      std::size_t* from, std::size_t* to) {
  std::size_t first = line_of(d, std::min(begin, d.text.size()));
  std::size_t last = line_of(d, std::min(end, d.text.size()));
  while (first > 0 && !blank_line(line_text(d, first - 1))) --first;
  while (last + 1 < d.line_starts.size() && !blank_line(line_text(d, last + 1))) ++last;
  *from = d.line_starts[first];
  *to = last + 1 < d.line_starts.size() ? d.line_starts[last + 1] : d.text.size();
}

void replace_findings(OpenDocument& d, std::size_t from, std::size_t to,
                      std::vector<Finding> found) {
  auto first = std::find_if(d.findings.begin(), d.findings.end(),
                            [&](const Finding& f) { return f.offset + f.length > from; });
  auto last = std::find_if(first, d.findings.end(),
                           [&](const Finding& f) { return f.offset >= to; });
  first = d.findings.erase(first, last);
  d.findings.insert(first, std::make_move_iterator(found.begin()),
                    std::make_move_iterator(found.end()));
}

}  // namespace misfix
