// The review's state: the choices made at the occurrences, and where they
// leave the document and the misspelling list; and where the walk at the
// terminal stands, which the screens (screen.h) draw.  Pure: the walk
// (session.h) makes the choices, undo replays all but the last, and the save
// writes what the state says.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "misfix/engine/document.h"
#include "misfix/suggest/suggest.h"

namespace misfix {

// One choice, made at an occurrence; undo takes the last one back.
enum class ChoiceKind {
  kReplace,     // this occurrence, by a suggestion (in its case) or typed
  kReplaceAll,  // this and every remaining occurrence of the word, typed
  kLeave,       // this occurrence as it is
  kLeaveAll,    // every remaining occurrence of the word as it is
  kKeep,        // the word is right: every remaining occurrence stays, and
                // the word stays in the list
  kAdd,         // the word is right and goes into the personal dictionary:
                // every remaining occurrence stays, and the list need not
                // hold it
};

struct Choice {
  ChoiceKind kind = ChoiceKind::kLeave;
  std::size_t at = 0;  // the occurrence, by index
  std::string text;    // the replacement, as it is written into the document
  bool in_case = false;  // ... but in each occurrence's case pattern
};

// True when a typed replacement takes the case pattern of the occurrences it
// replaces, as a chosen suggestion does: when it holds no capital.  One with
// any capital is taken as typed, and so is one with a byte beyond ASCII,
// whose capitals are not the ASCII ones the pattern raises.
bool takes_case_of_occurrence(std::string_view typed);

// The choice of `typed` for the occurrence `at` (kReplace) or for it and
// every remaining occurrence of its word (kReplaceAll).
Choice typed_replacement(ChoiceKind kind, std::size_t at, std::string typed);

// The question a typed replacement is applied only after: `shown` is the
// replacement as the screen may show it, `not_held` its words that the
// dictionaries lack; empty when they hold every one.
std::string unheld_question(std::string_view shown, const std::vector<std::string>& not_held);

// Where the choices leave the document.
struct ReviewState {
  std::vector<std::string> replacement;  // by occurrence; empty: not replaced
  std::vector<bool> in_case;             // by occurrence: its replacement takes its case
  std::vector<bool> decided;             // by occurrence
  std::vector<bool> kept;                // by word
  std::vector<bool> added;               // by word: for the personal dictionary
};

// Makes choice `c` on the state `s` of `m`.
void apply_choice(const Misspellings& m, ReviewState& s, const Choice& c);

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

// The words for the personal dictionary, in byte order.
std::vector<std::string> added_words(const Misspellings& m, const ReviewState& s);

struct ReviewCounts {
  std::size_t replaced = 0;  // occurrences
  std::size_t left = 0;      // occurrences neither replaced nor of a kept or added word
  std::size_t kept = 0;      // words
};
ReviewCounts count_outcome(const Misspellings& m, const ReviewState& s);

// ---- where the walk at the terminal stands ----------------------------------

struct ReviewInput {
  std::string_view name;             // the document as the user named it
  const std::string* document = nullptr;
  const Misspellings* misspellings = nullptr;
  const Lexicon* lexicon = nullptr;  // null: no suggestions
  // The dictionaries as read, that a typed replacement is looked up in; the
  // alternate dictionary null when there is none.
  const Dictionary* dictionary = nullptr;
  const Dictionary* alternate = nullptr;
  std::size_t suggestions = 0;       // at most this many shown (and at most 9)
  bool utf8 = false;                 // the terminal shows UTF-8
  bool personal = false;             // a personal dictionary to add words to
};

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

}  // namespace misfix
