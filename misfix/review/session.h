// The interactive review: a walk through the occurrences of the misspelled
// words in document order, one screen each (review_screen.h), where the user
// replaces, leaves or keeps each one with a key, and can undo as far back as
// the start.
//
// The review only decides (review_state.h); the caller writes.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "misfix/engine/document.h"
#include "misfix/review/state.h"
#include "misfix/suggest/suggest.h"

namespace misfix {

struct ReviewInput {
  std::string_view name;             // the document as the user named it
  const std::string* document = nullptr;
  const Misspellings* misspellings = nullptr;
  const Lexicon* lexicon = nullptr;  // null: no suggestions
  // The dictionaries as read, that a typed replacement is looked up in; the
  // alternate dictionary null when there is none.
  const std::string* dictionary = nullptr;
  const std::string* alternate = nullptr;
  std::size_t suggestions = 0;       // at most this many shown (and at most 9)
  bool utf8 = false;                 // the terminal shows UTF-8
  bool personal = false;             // a personal dictionary to add words to
};

enum class ReviewEnd { kSave, kQuit, kInterrupted };

// Where the walk stands: the choices made, the occurrence shown, and what
// the screens show of the words.
struct ReviewSession {
  const ReviewInput* in = nullptr;
  const Misspellings* m = nullptr;
  std::vector<Choice> choices;
  ReviewState state;
  std::size_t at = 0;                         // the occurrence shown
  std::vector<std::size_t> word_rank;         // by word: its place in document order
  std::vector<std::size_t> occurrence_rank;   // by occurrence: which of its word's
  std::vector<std::size_t> occurrences_of;    // by word
  std::size_t words_seen = 0;
  std::vector<Suggestions> suggestions;  // by word
  std::vector<bool> suggested;
  std::string status;                         // a line under the keys
  bool help = false;                          // the key list is shown
};

// The suggestions for occurrence `i`: its word's, looked for once, when
// first shown.
const Suggestions& suggestions_at(ReviewSession& s, std::size_t i);

// The occurrence as the document writes it.
std::string_view written_at(const ReviewSession& s, std::size_t i);

// The occurrence as the head, a prompt or a message names it: safe, and
// cut when it is very long.
std::string named(const ReviewSession& s, std::size_t i);

// Text as the terminal may be shown it.
std::string safe(const ReviewSession& s, std::string_view text);

// Runs the review at the terminal on standard input and output, in the
// keys mode from start to end; the terminal is in its own mode again when
// it returns.  `state` is what the choices made, when the end is kSave.
ReviewEnd review(const ReviewInput& in, ReviewState& state);

}  // namespace misfix
