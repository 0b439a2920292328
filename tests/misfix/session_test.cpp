// The engine under the front ends: the sorted list's lookups, many at once
// and one by one, and the spelling session's learnt, ignored and cached
// answers.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "common/byteorder.h"
#include "misfix/engine/corrections.h"
#include "misfix/engine/dictionary.h"
#include "misfix/engine/session.h"
#include "misfix/suggest/suggest.h"

namespace {

std::string random_word(std::mt19937& rng, const char* letters) {
  std::uniform_int_distribution<int> length(1, 7);
  std::uniform_int_distribution<std::size_t> pick(0, std::char_traits<char>::length(letters) - 1);
  std::string w;
  for (int n = length(rng); n > 0; --n) w += letters[pick(rng)];
  return w;
}

std::vector<std::string> sorted_distinct(std::vector<std::string> words) {
  std::sort(words.begin(), words.end(),
            [](const std::string& a, const std::string& b) { return telvarn::less_bytes(a, b); });
  words.erase(std::unique(words.begin(), words.end()), words.end());
  return words;
}

// A few letters, so that lists and words asked about meet often; both the
// walk down the list (many words) and a search each (few) are taken.
TEST(SortedList, ManyAtOnceAnswerAsOneByOne) {
  std::mt19937 rng(33);
  for (int round = 0; round < 200; ++round) {
    std::vector<std::string> entries;
    for (int i = (round % 50) * 40; i > 0; --i) entries.push_back(random_word(rng, "abc'"));
    const misfix::SortedList list(misfix::word_list_bytes(sorted_distinct(entries)));
    std::vector<std::string> words;
    for (int i = (round * 7) % 300 + 1; i > 0; --i) words.push_back(random_word(rng, "abcd"));
    words = sorted_distinct(words);
    std::vector<std::uint32_t> sorted(words.size());
    for (std::uint32_t i = 0; i < sorted.size(); ++i) sorted[i] = i;
    // A word marked already stays so, whatever the list holds.
    std::vector<bool> known(words.size(), false);
    for (std::size_t i = 0; i < known.size(); i += 5) known[i] = true;
    std::vector<bool> marked = known;
    list.mark_held(words, sorted, marked);
    for (std::size_t i = 0; i < words.size(); ++i)
      ASSERT_EQ(marked[i], known[i] || list.holds(words[i]))
          << words[i] << " in a list of " << entries.size() << " entries, asked with "
          << words.size() << " words";
  }
}

misfix::Session session_over(const std::string& dictionary) {
  misfix::Session s;
  s.settings.no_personal = true;
  s.lists.dictionary = std::make_unique<misfix::SortedList>(dictionary);
  s.opened = true;
  // The lexicon made here, so that no index is looked for in a cache.
  s.lists.dictionary->add_forms(s.lexicon);
  misfix::finish_lexicon(s.lexicon);
  s.lexicon_built = true;
  return s;
}

std::vector<std::string> misspelled(misfix::Session& s, const std::string& text) {
  misfix::Misspellings m;
  misfix::check_text(s, text, m);
  return m.words;
}

TEST(Session, LearntAndIgnoredWordsAreRightFromThenOn) {
  misfix::Session s = session_over(misfix::word_list_bytes({"cat", "dog", "the"}));
  EXPECT_EQ(misspelled(s, "the catt and the dogg\n"),
            (std::vector<std::string>{"and", "catt", "dogg"}));
  misfix::learn(s, {"catt"});
  misfix::ignore(s, {"dogg"});
  EXPECT_EQ(misspelled(s, "the catt and the dogg\n"), std::vector<std::string>{"and"});
  // Only the learnt word waits to be written; with no personal dictionary
  // the save writes nothing and says no trouble.
  EXPECT_EQ(s.learnt, std::vector<std::string>{"catt"});
  misfix::Addition a = misfix::save_learnt(s);
  EXPECT_TRUE(a.trouble.empty());
  EXPECT_TRUE(s.learnt.empty());
  EXPECT_EQ(misspelled(s, "catt dogg\n"), std::vector<std::string>{});
  // An add with no personal dictionary is trouble, and takes nothing in.
  EXPECT_FALSE(misfix::add_to_personal(s, {"and"}).trouble.empty());
  EXPECT_EQ(misspelled(s, "and\n"), std::vector<std::string>{"and"});
}

TEST(Session, KeptSuggestionsAreTheFreshOnes) {
  std::mt19937 rng(7);
  std::vector<std::string> entries;
  for (int i = 0; i < 400; ++i) entries.push_back(random_word(rng, "abcdeilnorst"));
  misfix::Session s = session_over(misfix::word_list_bytes(sorted_distinct(entries)));
  s.settings.suggestions = 4;
  std::vector<std::string> asked;
  for (int i = 0; i < 300; ++i) asked.push_back(random_word(rng, "abcdeilnorstu"));
  // Half worked out together first, kept; then every one asked in turn,
  // some twice.
  std::vector<std::string> first(asked.begin(), asked.begin() + 150);
  std::vector<misfix::Suggestions> together = misfix::suggestions_for_all(s, first, true);
  for (std::size_t i = 0; i < first.size(); ++i)
    ASSERT_EQ(together[i], misfix::suggest(s.lexicon, first[i], 4)) << first[i];
  for (int pass = 0; pass < 2; ++pass)
    for (const std::string& w : asked)
      ASSERT_EQ(misfix::suggestions_for(s, w), misfix::suggest(s.lexicon, w, 4)) << w;
  // A new count is a new answer, not the kept one.
  misfix::set_suggestion_count(s, 1);
  for (const std::string& w : asked)
    ASSERT_EQ(misfix::suggestions_for(s, w), misfix::suggest(s.lexicon, w, 1)) << w;
}

}  // namespace
