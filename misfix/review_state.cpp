#include "misfix/review_state.h"

namespace misfix {

namespace {

// Keeps the further words of the run of occurrence `at`, so that the list
// learns the whole run; `next` walks m.inner in step with the occurrences.
void keep_inner_words(const Misspellings& m, ReviewState& s, std::size_t at, std::size_t& next) {
  while (next < m.inner.size() && m.inner[next].occurrence < at) ++next;
  for (; next < m.inner.size() && m.inner[next].occurrence == at; ++next)
    s.kept[m.inner[next].word] = true;
}

// Marks every remaining occurrence of the word of occurrence `at`; a word
// kept keeps the further words of its long runs too.
void decide_rest_of_word(const Misspellings& m, ReviewState& s, std::size_t at,
                         const std::string* text, bool keep) {
  std::uint32_t word = m.occurrences[at].word;
  std::size_t next_inner = 0;
  for (std::size_t j = at; j < m.occurrences.size(); ++j) {
    if (m.occurrences[j].word != word) continue;
    if (keep) {
      s.kept[word] = true;
      keep_inner_words(m, s, j, next_inner);
    }
    if (s.decided[j]) continue;
    s.decided[j] = true;
    if (text != nullptr) s.replacement[j] = *text;
  }
}

// As keeping the word, but the words it keeps go to the personal
// dictionary instead of the list; a word the list keeps already stays there.
void add_rest_of_word(const Misspellings& m, ReviewState& s, std::size_t at) {
  std::vector<bool> kept_before = s.kept;
  decide_rest_of_word(m, s, at, nullptr, true);
  for (std::size_t w = 0; w < s.kept.size(); ++w) {
    if (!s.kept[w] || kept_before[w]) continue;
    s.kept[w] = false;
    s.added[w] = true;
  }
}

}  // namespace

void apply_choice(const Misspellings& m, ReviewState& s, const Choice& c) {
  switch (c.kind) {
    case ChoiceKind::kReplace:
      s.replacement[c.at] = c.text;
      s.decided[c.at] = true;
      break;
    case ChoiceKind::kReplaceAll:
      decide_rest_of_word(m, s, c.at, &c.text, false);
      break;
    case ChoiceKind::kLeave:
      s.decided[c.at] = true;
      break;
    case ChoiceKind::kLeaveAll:
      decide_rest_of_word(m, s, c.at, nullptr, false);
      break;
    case ChoiceKind::kKeep:
      decide_rest_of_word(m, s, c.at, nullptr, true);
      break;
    case ChoiceKind::kAdd:
      add_rest_of_word(m, s, c.at);
      break;
  }
}

ReviewState replay(const Misspellings& m, const std::vector<Choice>& choices) {
  ReviewState s;
  s.replacement.assign(m.occurrences.size(), std::string());
  s.decided.assign(m.occurrences.size(), false);
  s.kept.assign(m.words.size(), false);
  s.added.assign(m.words.size(), false);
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
    if (s.replacement[i].empty()) continue;
    out.append(document, copied, o.offset - copied);
    out += s.replacement[i];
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
    // Replacement is tested first, so a replaced occurrence of a word kept later still counts as
    // replaced. Undecided ones count as left.
    if (!s.replacement[i].empty()) ++c.replaced;
    else if (!s.kept[o.word] && !s.added[o.word]) ++c.left;
  }
  for (bool k : s.kept) c.kept += k ? 1 : 0;
  return c;
}

}  // namespace misfix
