// The interactive review: a walk through the occurrences of the misspelled
// words in document order, one screen each, where the user replaces, leaves
// or keeps each one with a key, and can undo as far back as the start.
//
// The review only decides; the caller writes.  On "x" the document is
// rewritten with the replacements chosen, exactly as a fix list is applied,
// and the misspelling list then holds the words kept.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "misfix/document.h"
#include "misfix/suggest.h"

namespace misfix {

struct ReviewInput {
  std::string_view name;             // the document as the user named it
  const std::string* document = nullptr;
  const Misspellings* misspellings = nullptr;
  const Lexicon* lexicon = nullptr;  // null: no suggestions
  std::size_t suggestions = 0;       // at most this many shown (and at most 9)
  bool utf8 = false;                 // the terminal shows UTF-8
};

enum class ReviewEnd { kSave, kQuit, kInterrupted };

// One choice, made at an occurrence; undo takes the last one back.
enum class ChoiceKind {
  kReplace,     // this occurrence, by a suggestion (in its case) or typed
  kReplaceAll,  // this and every remaining occurrence of the word, typed
  kLeave,       // this occurrence as it is
  kLeaveAll,    // every remaining occurrence of the word as it is
  kKeep,        // the word is right: every remaining occurrence stays, and
                // the word stays in the list
};

struct Choice {
  ChoiceKind kind = ChoiceKind::kLeave;
  std::size_t at = 0;  // the occurrence, by index
  std::string text;    // the replacement, as it is written into the document
};

// Where the choices leave the document.
struct ReviewState {
  std::vector<std::string> replacement;  // by occurrence; empty: not replaced
  std::vector<bool> decided;             // by occurrence
  std::vector<bool> kept;                // by word
};

// The state after `choices`, made in order on `m`.
ReviewState replay(const Misspellings& m, const std::vector<Choice>& choices);

// The first occurrence still to decide, or the number of occurrences when
// none is left.
std::size_t next_undecided(const Misspellings& m, const ReviewState& s);

// The document with each replaced occurrence written over by its
// replacement, every other byte as it was.
std::string corrected_document(const std::string& document, const Misspellings& m,
                               const ReviewState& s);

// The kept words, in the list's order.
std::vector<std::string> kept_words(const Misspellings& m, const ReviewState& s);

struct ReviewCounts {
  std::size_t replaced = 0;  // occurrences
  std::size_t left = 0;      // occurrences neither replaced nor of a kept word
  std::size_t kept = 0;      // words
};
ReviewCounts count_outcome(const Misspellings& m, const ReviewState& s);

// "1st", "2nd", "3rd", "4th", "11th", "21st", ...
std::string ordinal(std::size_t n);

// Runs the review at the terminal on standard input and output, in the
// keys mode from start to end; the terminal is in its own mode again when
// it returns.  `state` is what the choices made, when the end is kSave.
ReviewEnd review(const ReviewInput& in, ReviewState& state);

}  // namespace misfix
