// The markup filters on any bytes, in every mode: the prose ranges are in
// order, not empty, apart and inside the document; the masked copy keeps
// every byte of the prose and every line end and Ctrl-Z, and blanks the
// rest; and the words found range by range are those found in the masked
// copy, at the same offsets.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "markup/markup.h"
#include "markup/modes.h"

namespace {

void require(bool ok) {
  if (!ok) std::abort();
}

bool letter(char c) { return (c | 0x20) >= 'a' && (c | 0x20) <= 'z'; }

using Words = std::vector<std::pair<std::size_t, std::string_view>>;

// The runs of letters of text[begin, end), each with its offset.
void letter_runs(std::string_view text, std::size_t begin, std::size_t end, Words& words) {
  for (std::size_t i = begin; i < end;) {
    if (!letter(text[i])) {
      ++i;
      continue;
    }
    std::size_t b = i;
    while (i < end && letter(text[i])) ++i;
    words.emplace_back(b, text.substr(b, i - b));
  }
}

void check_ranges(std::string_view doc, const std::vector<markup::Range>& ranges) {
  std::size_t after = 0;
  for (std::size_t i = 0; i < ranges.size(); ++i) {
    require(ranges[i].begin < ranges[i].end);
    require(ranges[i].end <= doc.size());
    require(i == 0 || ranges[i].begin > after);
    after = ranges[i].end;
  }
}

void check_mask(std::string_view doc, const std::vector<markup::Range>& ranges,
                std::string_view masked) {
  require(masked.size() == doc.size());
  std::vector<bool> prose(doc.size(), false);
  for (const markup::Range& r : ranges)
    for (std::size_t i = r.begin; i < r.end; ++i) prose[i] = true;
  for (std::size_t i = 0; i < doc.size(); ++i) {
    char c = doc[i];
    bool kept = prose[i] || c == '\r' || c == '\n' || c == '\x1a';
    require(kept ? masked[i] == c : masked[i] == ' ');
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  markup::Mode mode = markup::modes()[data[0] % markup::modes().size()].mode;
  auto identifiers = (data[0] & 0x80) != 0 ? markup::Identifiers::kKept : markup::Identifiers::kSkipped;
  std::string_view doc(reinterpret_cast<const char*>(data + 1), size - 1);
  std::vector<markup::Range> ranges = markup::prose_ranges(doc, mode, identifiers);
  check_ranges(doc, ranges);
  std::string masked = markup::mask_skipped(doc, ranges);
  check_mask(doc, ranges, masked);
  Words by_range, in_mask;
  for (const markup::Range& r : ranges) letter_runs(doc, r.begin, r.end, by_range);
  letter_runs(masked, 0, masked.size(), in_mask);
  require(by_range == in_mask);
  return 0;
}
