#include "updater/stamp_length.h"

#include <bit>

#include "common/stamp.h"
#include "common/textfile.h"
#include "common/wordwise.h"

namespace telvarn {

// Sixteen bytes at a time where the processor allows: the LF lanes less
// those right after a CR lane.
std::int64_t bare_line_feeds(const unsigned char* p, std::size_t n, unsigned char previous) {
  std::int64_t count = 0;
  std::size_t i = 0;
#if defined(__SSE2__)
  using namespace wordwise;
  unsigned after_cr = previous == kCR;
  for (; i + 16 <= n; i += 16) {
    Lanes v = load16(p + i);
    unsigned line_feeds = lane_mask(equal_lanes(v, kLF));
    unsigned returns = lane_mask(equal_lanes(v, kCR));
    unsigned bare = line_feeds & ~(returns << 1 | after_cr);
    if (bare != 0) count += std::popcount(bare);
    after_cr = returns >> 15;
  }
  if (i > 0) previous = p[i - 1];
#endif
  for (; i < n; ++i) {
    count += p[i] == kLF && previous != kCR;
    previous = p[i];
  }
  return count;
}

// The new contents are at most: every line without a CR given one (one
// byte per such LF), the line after the last LF given CR LF, every
// inserted word two bytes more than it took in the list, and the end mark;
// a chunk and more is added to that, and it is rounded up.
std::int64_t stamp_length(std::int64_t old_length, std::int64_t line_feeds,
                          std::int64_t most_inserted) {
  std::int64_t most = old_length + line_feeds + 2 * most_inserted + 4 * kStampUnit;
  return (most / kStampUnit + 1) * kStampUnit;
}

}  // namespace telvarn
