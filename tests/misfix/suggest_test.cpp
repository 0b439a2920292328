// Suggestions: the case pattern, the order on a bare list, and classic
// misspellings against the default dictionary and its rarity data.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "misfix/suggest/suggest.h"
#include "tests/support/harness.h"
#include "unicode/case.h"

namespace {

using misfix::Lexicon;

struct CaseCase {
  const char* written;
  const char* suggestion;
  const char* shown;
};

TEST(CasePattern, FollowsTheOccurrence) {
  const CaseCase cases[] = {
      {"recieved", "received", "received"},
      {"Recieved", "received", "Received"},
      {"RECIEVED", "received", "RECEIVED"},
      {"ReCieved", "received", "Received"},   // a capital first: only that is kept
      {"rECIEVED", "received", "received"},   // no pattern that says more
      {"dont", "don't", "don't"},
      {"DONT", "don't", "DON'T"},
      {"paris", "Paris", "Paris"},            // a capital in the word stays
      {"Teh", "the", "The"},
      {"Alot", "a lot", "A lot"},             // two words: the first takes the capital
      {"ALOT", "a lot", "A LOT"},
  };
  for (const CaseCase& c : cases)
    EXPECT_EQ(misfix::with_case_of(c.written, c.suggestion), c.shown) << c.written;
}

Lexicon lexicon_of(const std::vector<std::string>& words) {
  Lexicon lx;
  misfix::add_word_list(lx, harness::word_list(words));
  misfix::finish_lexicon(lx);
  return lx;
}

std::vector<std::string> strings(const misfix::Suggestions& v) { return v; }

// A run longer than the checker's words: an entry of 16 letters may be a
// longer word cut short and is never offered for it, and a run longer than
// the walk reaches gets nothing rather than suggestions for its start.  A
// checker word of 16 letters is an ordinary word.
TEST(BareList, ALongRunIsNeverGivenAWordCutShort) {
  Lexicon lx = lexicon_of({"internationaliza", "nation", std::string(24, 'a'), "abcdefghijklmnop"});
  EXPECT_EQ(strings(misfix::suggest(lx, "internationalizaton", 5)), std::vector<std::string>{});
  EXPECT_EQ(strings(misfix::suggest(lx, "internationalisa", 5)),
            std::vector<std::string>{"internationaliza"});
  EXPECT_EQ(strings(misfix::suggest(lx, std::string(30, 'a'), 5)), std::vector<std::string>{});
  EXPECT_EQ(strings(misfix::suggest(lx, std::string(23, 'a'), 5)),
            std::vector<std::string>{std::string(24, 'a')});
  Lexicon whole = lexicon_of({"internationaliza", "internationalization"});
  EXPECT_EQ(strings(misfix::suggest(whole, "internationalizaton", 5)),
            std::vector<std::string>{"internationalization"});
}

TEST(BareList, NearestFirstAndNothingFar) {
  Lexicon lx = lexicon_of({"cat", "cart", "coat", "dog", "elephant", "the", "then", "there"});
  EXPECT_EQ(misfix::suggest(lx, "catt", 1), std::vector<std::string>{"cat"});
  EXPECT_EQ(misfix::suggest(lx, "teh", 1), std::vector<std::string>{"the"});
  EXPECT_EQ(misfix::suggest(lx, "elefant", 5), std::vector<std::string>{"elephant"});
  EXPECT_TRUE(misfix::suggest(lx, "xyzzyq", 5).empty());
  EXPECT_TRUE(misfix::suggest(lx, "catt", 0).empty());
  std::vector<std::string> some = strings(misfix::suggest(lx, "cot", 3));
  ASSERT_GE(some.size(), 2u);
  EXPECT_EQ(some[0], "coat");  // a vowel left out costs less than one changed
  EXPECT_EQ(some[1], "cat");
}

TEST(BareList, EntriesThatAreNoWordsAreNeverSuggested) {
  Lexicon lx = lexicon_of({"Cat", "ca'", "ca t", "cut"});
  EXPECT_EQ(misfix::suggest(lx, "cat", 5), std::vector<std::string>{"cut"});
}

TEST(BareList, TheAlternateDictionaryAddsItsWords) {
  Lexicon lx;
  misfix::add_word_list(lx, harness::word_list({"cat", "dog"}));
  misfix::add_word_list(lx, harness::word_list({"cat", "quennell"}));
  misfix::finish_lexicon(lx);
  EXPECT_EQ(misfix::word_count(lx), 3u);
  EXPECT_EQ(misfix::suggest(lx, "quenell", 1), std::vector<std::string>{"quennell"});
}

TEST(Rarity, TheCommonerWordComesFirstAmongEquals) {
  Lexicon lx = lexicon_of({"bat", "cat"});
  // "at" is one first letter left out from both; only the data decides.
  std::string data = "bat 10\r\ncat 50\r\n\x1a";
  EXPECT_EQ(misfix::add_rarity(lx, data), 2u);
  EXPECT_EQ(misfix::suggest(lx, "at", 1), std::vector<std::string>{"bat"});
  Lexicon other = lexicon_of({"bat", "cat"});
  misfix::add_rarity(other, "bat 50\ncat 10\n");
  EXPECT_EQ(misfix::suggest(other, "at", 1), std::vector<std::string>{"cat"});
}

// The default dictionary and its data, as shipped.
const Lexicon& shipped() {
  static Lexicon lx = [] {
    Lexicon l;
    misfix::add_word_list(l, harness::read_file(std::string(SOURCE_DIR) + "/data/TELVARN.LIS"));
    misfix::finish_lexicon(l);
    misfix::add_rarity(l, harness::read_file(std::string(SOURCE_DIR) + "/data/TELVARN.FRQ"));
    return l;
  }();
  return lx;
}

TEST(Classic, TheFirstSuggestionIsTheRightWord) {
  const std::pair<const char*, const char*> pairs[] = {
      {"recieve", "receive"},       {"recieved", "received"},     {"seperate", "separate"},
      {"definately", "definitely"}, {"accomodate", "accommodate"}, {"untill", "until"},
      {"occured", "occurred"},      {"begining", "beginning"},    {"beleive", "believe"},
      {"wierd", "weird"},           {"tommorow", "tomorrow"},     {"goverment", "government"},
      {"neccessary", "necessary"},  {"enviroment", "environment"}, {"adress", "address"},
      {"calender", "calendar"},     {"existance", "existence"},   {"independant", "independent"},
      {"occurence", "occurrence"},  {"publically", "publicly"},   {"teh", "the"},
      {"thier", "their"},           {"truely", "truly"},          {"arguement", "argument"},
      {"acheive", "achieve"},       {"embarass", "embarrass"},    {"wich", "which"},
      {"becuase", "because"},       {"freind", "friend"},         {"libary", "library"},
      {"foriegn", "foreign"},       {"greatful", "grateful"},     {"happend", "happened"},
      {"knowlege", "knowledge"},    {"lenght", "length"},         {"mispell", "misspell"},
      {"noticable", "noticeable"},  {"persue", "pursue"},         {"reccomend", "recommend"},
      {"rythm", "rhythm"},          {"sieze", "seize"},           {"succesful", "successful"},
      {"supercede", "supersede"},   {"threshhold", "threshold"},  {"tounge", "tongue"},
      {"writting", "writing"},
  };
  for (const auto& [wrong, right] : pairs) {
    auto s = misfix::suggest(shipped(), wrong, 5);
    ASSERT_FALSE(s.empty()) << wrong;
    EXPECT_EQ(s[0], right) << wrong;
  }
}

// Two neighbours swapped in a common word come first, ahead of a letter
// left out of another ("hate", "theta", "peace").
TEST(Classic, ASwappedPairOfACommonWordComesFirst) {
  const std::pair<const char*, const char*> pairs[] = {
      {"hte", "the"}, {"thta", "that"}, {"peice", "piece"}, {"modle", "model"},
      {"recieve", "receive"}, {"wierd", "weird"},
  };
  for (const auto& [wrong, right] : pairs) {
    auto s = misfix::suggest(shipped(), wrong, 5);
    ASSERT_FALSE(s.empty()) << wrong;
    EXPECT_EQ(s[0], right) << wrong;
  }
}

// A run of two words with the blank left out is offered as the two, first
// where one joins the other; a misspelling that happens to split into two
// words keeps its single word first.
TEST(TwoWords, ARunOfTwoWordsIsOfferedWithItsBlank) {
  const std::pair<const char*, const char*> first[] = {
      {"alot", "a lot"},         {"infact", "in fact"},   {"aswell", "as well"},
      {"eachother", "each other"}, {"atleast", "at least"}, {"tennisplayer", "tennis player"},
      {"untill", "until"},       {"publically", "publicly"}, {"becuase", "because"},
      {"acount", "account"},     {"adress", "address"},
  };
  for (const auto& [wrong, right] : first) {
    auto s = misfix::suggest(shipped(), wrong, 5);
    ASSERT_FALSE(s.empty()) << wrong;
    EXPECT_EQ(s[0], right) << wrong;
  }
}

TEST(TwoWords, OnABareListEachPartIsAWordAndASingleLetterOnlyFirst) {
  Lexicon lx = lexicon_of({"lot", "port", "tennis", "player", "apple"});
  EXPECT_EQ(strings(misfix::suggest(lx, "tennisplayer", 5)),
            std::vector<std::string>{"tennis player"});
  EXPECT_EQ(misfix::suggest(lx, "alot", 5).at(0), "a lot");
  // Never a part that is no word, a one-letter word last, or "a" before a
  // vowel.
  for (const char* none : {"portx", "lotb", "porta", "aapple"})
    for (const std::string& s : misfix::suggest(lx, none, 5))
      EXPECT_EQ(s.find(' '), std::string::npos) << none << ": " << s;
}

// A branch of the trie is left only when no word below it can come near
// enough: two letters swapped one level down count too, so a word is found
// whether or not a nearer one lowered the limit first.
TEST(Classic, AWordReachedByASwapBelowIsNeverPrunedAway) {
  auto s = misfix::suggest(shipped(), "argemnt", 10);
  EXPECT_NE(std::find(s.begin(), s.end(), "augment"), s.end());
  s = misfix::suggest(shipped(), "argemnts", 10);
  EXPECT_NE(std::find(s.begin(), s.end(), "augments"), s.end());
  Lexicon few = lexicon_of({"argument", "augment"});
  EXPECT_EQ(strings(misfix::suggest(few, "argemnt", 10)),
            (std::vector<std::string>{"argument", "augment"}));
}

TEST(Classic, ManyWordsAtOnceGiveWhatEachGivesAlone) {
  std::vector<std::string> words = {"recieve", "teh", "xqzzv", "seperate", "alot", "infact"};
  for (int i = 0; i < 100; ++i) words.push_back("definatel" + std::string(1, char('a' + i % 26)));
  auto all = misfix::suggest_all(shipped(), words, 10);
  ASSERT_EQ(all.size(), words.size());
  for (std::size_t i = 0; i < words.size(); ++i)
    EXPECT_EQ(all[i], misfix::suggest(shipped(), words[i], 10)) << words[i];
}

}  // namespace

namespace {

// The walk works out only the cells of a row that cells within its limit can
// reach: words reached through letters typed in excess at the start, in the
// middle or at the end, or through a swap after a run of such letters, are
// all still found, at their distances.
TEST(BareList, WordsReachedOnlyThroughLettersTypedInExcessAreFound) {
  Lexicon lx = lexicon_of({"cat", "abcdefgh", "ab", "tab", "table", "cable"});
  struct Reach {
    const char* typed;
    std::vector<std::string> found;
  };
  const Reach cases[] = {
      {"catxx", {"cat"}},
      {"xxcat", {"cat"}},
      {"caxxt", {"cat"}},
      {"abcdefghij", {"abcdefgh"}},
      {"qqabcdefgh", {"abcdefgh"}},
      {"xtbale", {"table"}},
      {"tbalexx", {"table"}},
  };
  for (const Reach& r : cases)
    EXPECT_EQ(strings(misfix::suggest(lx, r.typed, 5)), r.found) << r.typed;
}

}  // namespace
