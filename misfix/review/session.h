// The interactive review: a walk through the occurrences of the misspelled
// words in document order, one screen each (screen.h), where the user
// replaces, leaves or keeps each one with a key, and can undo as far back as
// the start.
//
// The review only decides (state.h); the caller writes.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "misfix/review/state.h"

namespace misfix {

enum class ReviewEnd { kSave, kQuit, kInterrupted };

// Runs the review at the terminal on standard input and output, in the
// keys mode from start to end; the terminal is in its own mode again when
// it returns.  `state` is what the choices made, when the end is kSave.
ReviewEnd review(const ReviewInput& in, ReviewState& state);

}  // namespace misfix
