// The filters' front: the mode chosen, its filter run, the ranges of prose
// taken from the marks, and the masked copy.
#include "markup/markup.h"

#include "common/ascii.h"
#include "common/linescan.h"
#include "markup/modes.h"
#include "markup/scan.h"

namespace markup {

using namespace detail;

namespace {

using telvarn::kCtrlZ;

// The bytes a masked copy keeps even where they are skipped: the line ends,
// and the Ctrl-Z that ends the text.
bool kept_in_mask(char c) { return c == '\r' || c == '\n' || c == kCtrlZ; }

// The marks turned into ranges of what is left unmarked.
std::vector<Range> unmarked_ranges(const Scan& s) {
  std::vector<Range> prose;
  std::size_t n = s.text.size();
  std::size_t at = 0;
  while (at < n) {
    // Marks 1 1 0 0 1 0 give {2, 4} and then {5, 6}. Each range begins on an unmarked byte, so
    // none is empty, and it stops at a mark or at the end, so two never touch.
    const void* mark = std::memchr(s.skipped.data() + at, 0, n - at);
    if (mark == nullptr) break;
    std::size_t begin = std::size_t(static_cast<const char*>(mark) - s.skipped.data());
    // Looks for exactly 1, the value skip() writes; another nonzero mark would not end the range.
    const void* next = std::memchr(s.skipped.data() + begin, 1, n - begin);
    std::size_t end = next == nullptr ? n : std::size_t(static_cast<const char*>(next) - s.skipped.data());
    prose.push_back({begin, end});
    at = end;
  }
  return prose;
}

}  // namespace

namespace detail {

bool starts_with_folded(std::string_view text, std::size_t at, std::string_view word) {
  if (at > text.size() || text.size() - at < word.size()) return false;
  return telvarn::equal_ignoring_case(text.substr(at, word.size()), word);
}

std::size_t find_folded(std::string_view text, std::size_t from, std::string_view word) {
  if (word.empty()) return from;
  char first = ascii_lower(word[0]);
  for (std::size_t i = from; i + word.size() <= text.size(); ++i)
    if (ascii_lower(text[i]) == first && starts_with_folded(text, i, word)) return i;
  return kNone;
}

Line line_at(std::string_view text, std::size_t at) {
  Line l;
  l.begin = at;
  std::size_t end = text.find_first_of("\r\n", at);
  if (end == kNone) end = text.size();
  l.end = end;
  l.next = end;
  if (end < text.size() && text[end] == '\r') {
    ++l.next;
    // CR LF counts as one line end: "ab\r\ncd" read from 0 gives end 2 and next 4. On a last line
    // without a terminator, next equals end.
    if (l.next < text.size() && text[l.next] == '\n') ++l.next;
  } else if (end < text.size()) {
    ++l.next;  // an LF
  }
  return l;
}

bool blank_line(std::string_view text, const Line& l) { return first_nonblank(text, l) == l.end; }

std::size_t first_nonblank(std::string_view text, const Line& l) {
  std::size_t i = l.begin;
  while (i < l.end && is_blank(text[i])) ++i;
  return i;
}

}  // namespace detail

std::vector<Range> prose_ranges(std::string_view document, Mode mode, Identifiers identifiers) {
  Scan s;
  s.text = document;
  s.skipped.assign(document.size(), 0);
  if (auto filter = mode_row(mode).filter) filter(s);
  skip_names(s, identifiers);
  return unmarked_ranges(s);
}

std::string mask_skipped(std::string_view document, const std::vector<Range>& prose) {
  std::string masked(document);
  std::size_t at = 0;  // the bytes before it are done
  auto blank_up_to = [&](std::size_t end) {
    for (; at < end; ++at)
      if (!kept_in_mask(masked[at])) masked[at] = ' ';
  };
  // Ranges must be in order and inside the document: an earlier range after a later one would move
  // `at` back and blank prose already passed. With {2, 4} in six bytes, bytes 0, 1, 4 and 5 are
  // blanked.
  for (const Range& r : prose) {
    blank_up_to(r.begin);
    at = r.end;
  }
  blank_up_to(masked.size());
  return masked;
}

}  // namespace markup
