/*
 * Turns a list of choices into per-occurrence and per-word arrays, and those arrays into the
 * corrected text, the word lists and the counts. The arrays are parallel to `m.occurrences` and
 * `m.words`: `replay` sizes them, `apply_choice` marks them, and the later functions only read
 * them, so `apply_choice` needs a state that `replay` has sized. The rest serves the screens from
 * the session; of these, `suggestions_at` alone writes to it, filling a cache by word.
 */
#include "misfix/review/state.h"

#include <algorithm>

#include "misfix/engine/display.h"
#include "misfix/suggest/suggest.h"
#include "unicode/case.h"
#include "unicode/words.h"

namespace misfix {

namespace {

constexpr std::size_t kMostNumbered = 9;  // the keys 1 to 9
// Bytes of a word named in the head, a prompt or a message.
constexpr std::size_t kLongestNamedWord = 40;

Suggestions look_for_suggestions(const ReviewSession& s, std::string_view word) {
  // A setting of 12 gives 9 and one of 5 stays 5, so each suggestion can have a key of its own.
  std::size_t limit = std::min(s.in->suggestions, kMostNumbered);
  if (s.in->lexicon == nullptr || limit == 0) return {};
  return suggest(*s.in->lexicon, word, limit);
}

// Marks every remaining occurrence of the word of occurrence `at`, replaced
// by `text` (in each one's case, when `in_case`) unless it is null.
void decide_rest_of_word(const Misspellings& m, ReviewState& s, std::size_t at,
                         const std::string* text, bool in_case, bool keep) {
  std::uint32_t word = m.occurrences[at].word;
  if (keep) s.kept[word] = true;
  for (std::size_t j = at; j < m.occurrences.size(); ++j) {
    if (m.occurrences[j].word != word) continue;
    // What is decided already keeps its outcome, even at `at` itself, whereas `kReplace`
    // overwrites the one it names.
    if (s.decided[j]) continue;
    s.decided[j] = true;
    if (text == nullptr) continue;
    s.replacement[j] = *text;
    s.in_case[j] = in_case;
  }
}

// As keeping the word, but the word goes to the personal dictionary
// instead of the list; a word the list keeps already stays there.
void add_rest_of_word(const Misspellings& m, ReviewState& s, std::size_t at) {
  std::uint32_t word = m.occurrences[at].word;
  // Read before the call below, which sets `kept[word]` whatever it was.
  bool kept_before = s.kept[word];
  decide_rest_of_word(m, s, at, nullptr, false, true);
  if (kept_before) return;
  s.kept[word] = false;
  s.added[word] = true;
}

}  // namespace

void apply_choice(const Misspellings& m, ReviewState& s, const Choice& c) {
  switch (c.kind) {
    case ChoiceKind::kReplace:
      s.replacement[c.at] = c.text;
      s.in_case[c.at] = c.in_case;
      s.decided[c.at] = true;
      break;
    case ChoiceKind::kReplaceAll:
      decide_rest_of_word(m, s, c.at, &c.text, c.in_case, false);
      break;
    case ChoiceKind::kLeave:
      s.decided[c.at] = true;
      break;
    case ChoiceKind::kLeaveAll:
      decide_rest_of_word(m, s, c.at, nullptr, false, false);
      break;
    case ChoiceKind::kKeep:
      decide_rest_of_word(m, s, c.at, nullptr, false, true);
      break;
    case ChoiceKind::kAdd:
      add_rest_of_word(m, s, c.at);
      break;
  }
}

ReviewState replay(const Misspellings& m, const std::vector<Choice>& choices) {
  ReviewState s;
  s.replacement.assign(m.occurrences.size(), std::string());
  s.in_case.assign(m.occurrences.size(), false);
  s.decided.assign(m.occurrences.size(), false);
  s.kept.assign(m.words.size(), false);
  s.added.assign(m.words.size(), false);
  // Order counts: a word kept and then added ends in `kept` alone, because `add_rest_of_word`
  // finds it kept already.
  for (const Choice& c : choices) apply_choice(m, s, c);
  return s;
}

std::size_t next_undecided(const Misspellings& m, const ReviewState& s) {
  for (std::size_t i = 0; i < m.occurrences.size(); ++i)
    if (!s.decided[i]) return i;
  return m.occurrences.size();
}

std::string corrected_document(const std::string& document, const Misspellings& m,
                               const ReviewState& s) {
  std::string out;
  out.reserve(document.size());
  std::size_t copied = 0;  // the document's bytes before this are in `out`
  for (std::size_t i = 0; i < m.occurrences.size(); ++i) {
    const Occurrence& o = m.occurrences[i];
    // `copied` stays put here, so the bytes of an unreplaced occurrence go out with the next
    // append.
    if (s.replacement[i].empty()) continue;
    // Needs occurrences in ascending order without overlap, or the unsigned subtraction wraps. In
    // "a teh b", with offset 2, length 3 and replacement "the", this appends "a ", `copied`
    // becomes 5, and the last append adds " b".
    out.append(document, copied, o.offset - copied);
    if (s.in_case[i]) out += with_case_of(written(document, o), s.replacement[i]);
    else out += s.replacement[i];
    copied = o.offset + o.length;
  }
  out.append(document, copied, std::string::npos);
  return out;
}

std::vector<std::string> kept_words(const Misspellings& m, const ReviewState& s) {
  std::vector<std::string> words;
  for (std::size_t w = 0; w < m.words.size(); ++w)
    if (s.kept[w]) words.push_back(m.words[w]);
  return words;
}

std::vector<std::string> added_words(const Misspellings& m, const ReviewState& s) {
  std::vector<std::string> words;
  for (std::size_t w = 0; w < m.words.size(); ++w)
    if (s.added[w]) words.push_back(m.words[w]);
  return words;
}

ReviewCounts count_outcome(const Misspellings& m, const ReviewState& s) {
  ReviewCounts c;
  for (std::size_t i = 0; i < m.occurrences.size(); ++i) {
    const Occurrence& o = m.occurrences[i];
    // Tested first, so an occurrence replaced before its word was kept still counts as replaced.
    // One not yet decided counts as left unless its word is kept or added.
    if (!s.replacement[i].empty()) ++c.replaced;
    else if (!s.kept[o.word] && !s.added[o.word]) ++c.left;
  }
  for (bool k : s.kept) c.kept += k ? 1 : 0;
  return c;
}

bool takes_case_of_occurrence(std::string_view typed) {
  return valid_utf8(typed) && !holds_capital(typed);
}

Choice typed_replacement(ChoiceKind kind, std::size_t at, std::string typed) {
  // Worked out before `typed` is moved from; inside the braces below it would read the moved-from
  // string.
  bool in_case = takes_case_of_occurrence(typed);
  return Choice{kind, at, std::move(typed), in_case};
}

std::string unheld_question(std::string_view shown, const std::vector<std::string>& not_held) {
  if (not_held.empty()) return {};
  std::string q(shown);
  // A single missing word as long as `shown` is taken to be the whole replacement and not
  // repeated. With `shown` "foo-bar" and only "bar" missing, the lengths 3 and 7 differ, so "
  // (bar)" follows.
  q += " is not in the dictionaries";
  // Its parts named when it is more than the one word they lack.
  if (not_held.size() > 1 || not_held[0].size() != shown.size()) {
    q += " (";
    for (std::size_t i = 0; i < not_held.size(); ++i) q += (i == 0 ? "" : ", ") + not_held[i];
    q += ")";
  }
  q += "; use it all the same? (y/n) ";
  return q;
}

const Suggestions& suggestions_at(ReviewSession& s, std::size_t i) {
  const Occurrence& o = s.m->occurrences[i];
  // A flag apart from the result, so that a word with no suggestions is not looked up again at its
  // next occurrence.
  if (!s.suggested[o.word]) {
    s.suggestions[o.word] = look_for_suggestions(s, s.m->words[o.word]);
    s.suggested[o.word] = true;
  }
  return s.suggestions[o.word];
}

std::string_view written_at(const ReviewSession& s, std::size_t i) {
  return written(*s.in->document, s.m->occurrences[i]);
}

// The limit counts bytes of the document, before `safe_text`. `w[cut]` is the first byte dropped;
// while it is a UTF-8 continuation byte the cut moves back. A character in bytes 39 to 41 moves it
// from 40 to 39, dropping that character whole.
std::string named(const ReviewSession& s, std::size_t i) {
  std::string_view w = written_at(s, i);
  if (w.size() <= kLongestNamedWord) return safe_text(w, s.in->utf8);
  // Cut between two characters, never inside one.
  std::size_t cut = kLongestNamedWord;
  while (cut > 0 && (static_cast<unsigned char>(w[cut]) & 0xC0) == 0x80) --cut;
  return safe_text(w.substr(0, cut), s.in->utf8) + "...";
}

std::string safe(const ReviewSession& s, std::string_view text) { return safe_text(text, s.in->utf8); }

}  // namespace misfix
