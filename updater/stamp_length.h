// The stamp length of a rewrite: a length, a multiple of kStampUnit, that
// the dictionary's new contents cannot reach, so that a dictionary of that
// length is one in the middle of its rewrite (common/stamp.h).  It is
// reckoned from the old bytes as the journal copies them.
#pragma once

#include <cstddef>
#include <cstdint>

namespace telvarn {

// The LF bytes among the n at p that do not follow a CR; `previous` is the
// byte before p (0 for none).  Fed the old bytes piece by piece.
std::int64_t bare_line_feeds(const unsigned char* p, std::size_t n, unsigned char previous);

// The stamp length for a dictionary of `old_length` bytes with `line_feeds`
// LF bytes not after a CR, updated by a list whose insertions add at most
// `most_inserted` bytes.
std::int64_t stamp_length(std::int64_t old_length, std::int64_t line_feeds,
                          std::int64_t most_inserted);

}  // namespace telvarn
