#include "misfix/lsp/document.h"

#include <algorithm>
#include <utility>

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

// The bytes of the text as last checked, outside the edits, where they
// stand now: those before the edited bytes where they were, those after
// moved by what the edits added or took away, those within left out.
struct EditMap {
  std::size_t begin = 0;      // of the edited bytes, now as then
  std::size_t old_end = 0;    // of the edited bytes then
  std::size_t new_end = 0;    // of the edited bytes now
};

// Where the byte `at` of the text as last checked stands now, when it is
// outside the edits; the start of the edits otherwise (`*inside` set).
std::size_t mapped(const EditMap& m, std::size_t at, bool* inside) {
  *inside = false;
  if (at < m.begin) return at;
  if (at >= m.old_end) return at - m.old_end + m.new_end;
  *inside = true;
  return m.begin;
}

// The bounds of `ranges`, outside [begin, end), in order: where each run of
// prose starts and ends.  Two runs that touch leave a bound twice.
void append_bounds_outside(std::vector<std::size_t>& bounds, const std::vector<markup::Range>& ranges,
                           std::size_t begin, std::size_t end) {
  for (const markup::Range& r : ranges) {
    if (r.begin < begin) {
      bounds.push_back(r.begin);
      bounds.push_back(std::min(r.end, begin));
    }
    if (r.end > end) {
      bounds.push_back(std::max(r.begin, end));
      bounds.push_back(r.end);
    }
  }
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

Position position_of(const OpenDocument& d, std::size_t byte, Units units, PositionWalk& walk) {
  byte = std::min(byte, d.text.size());
  std::size_t line = line_of(d, byte);
  if (line != walk.line) walk = PositionWalk{line, UnitWalk{}};
  std::size_t start = d.line_starts[line];
  return {line, units_before(std::string_view(d.text).substr(start), byte - start, units, walk.along)};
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

std::vector<markup::Range> parts_to_check(const OpenDocument& d,
                                          const std::vector<markup::Range>& prose,
                                          std::size_t text_end) {
  std::vector<markup::Range> parts;
  if (!d.checked) {
    parts.push_back({0, d.text.size()});
    return parts;
  }
  auto add_paragraph = [&](std::size_t begin, std::size_t end) {
    markup::Range p;
    paragraph_around(d, begin, end, &p.begin, &p.end);
    parts.push_back(p);
  };
  EditMap m;
  if (d.dirty) {
    m.begin = d.dirty_begin;
    m.new_end = d.dirty_end;
    m.old_end = d.dirty_end - d.text.size() + d.checked_size;
    add_paragraph(d.dirty_begin, d.dirty_end);
  }
  // The bytes outside the edits whose prose changed: where the bounds of
  // the prose then (moved) and now differ, a bound in both cancelling.
  std::vector<std::size_t> bounds;
  std::vector<markup::Range> then;
  then.reserve(d.prose.size());
  for (const markup::Range& r : d.prose) {
    // A run across the edits is cut by them, as the run of now below is.
    bool inside = false;
    if (r.begin < m.begin) then.push_back({r.begin, std::min(r.end, m.begin)});
    if (r.end > m.old_end) then.push_back({mapped(m, std::max(r.begin, m.old_end), &inside),
                                           mapped(m, r.end, &inside)});
  }
  append_bounds_outside(bounds, then, m.begin, m.new_end);
  append_bounds_outside(bounds, prose, m.begin, m.new_end);
  std::sort(bounds.begin(), bounds.end());
  std::vector<std::size_t> changed;  // bounds of the runs that differ
  for (std::size_t i = 0; i < bounds.size();) {
    std::size_t j = i;
    while (j < bounds.size() && bounds[j] == bounds[i]) ++j;
    if ((j - i) % 2 == 1) changed.push_back(bounds[i]);
    i = j;
  }
  for (std::size_t i = 0; i + 1 < changed.size(); i += 2) add_paragraph(changed[i], changed[i + 1]);
  // Where the checker stops reading moved: all from there on.
  bool inside = false;
  std::size_t end_then = mapped(m, d.checked_end, &inside);
  if (inside || end_then != text_end) {
    markup::Range p;
    paragraph_around(d, std::min(end_then, text_end), std::min(end_then, text_end), &p.begin, &p.end);
    parts.push_back({p.begin, d.text.size()});
  }
  std::sort(parts.begin(), parts.end(),
            [](const markup::Range& a, const markup::Range& b) { return a.begin < b.begin; });
  std::vector<markup::Range> merged;
  for (const markup::Range& p : parts) {
    if (!merged.empty() && p.begin <= merged.back().end) merged.back().end = std::max(merged.back().end, p.end);
    else merged.push_back(p);
  }
  return merged;
}

void record_check(OpenDocument& d, std::vector<markup::Range> prose, std::size_t text_end) {
  d.prose = std::move(prose);
  d.checked = true;
  d.checked_size = d.text.size();
  d.checked_end = text_end;
  d.dirty = false;
}

}  // namespace misfix
