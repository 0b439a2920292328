// The pieces of the interactive review: choices and undo, the corrected
// document, and the safe display of document bytes.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "misfix/engine/corrections.h"
#include "misfix/engine/display.h"
#include "misfix/engine/document.h"
#include "misfix/review/screen.h"
#include "misfix/review/state.h"
#include "unicode/utf8.h"

namespace {

using misfix::Choice;
using misfix::ChoiceKind;

// "teh" three times, "dogg" twice; CR LF, a NUL and a high byte between.
const char kText[] = "Teh dogg\r\nteh\0\xe9 DOGG TEH.\r\n";
const std::string kDocument(kText, sizeof kText - 1);

// The occurrences of `words` (folded, in byte order) in `document`: every
// word is misspelled against an empty dictionary, and those not named are
// taken out.
misfix::Misspellings misspellings(const std::string& document,
                                  const std::vector<std::string>& words) {
  misfix::Misspellings all;
  misfix::find_misspellings(document, misfix::SortedList("\x1a"), nullptr, all);
  misfix::Misspellings m;
  m.words = words;
  for (misfix::Occurrence o : all.occurrences) {
    auto at = std::find(words.begin(), words.end(), all.words[o.word]);
    if (at == words.end()) continue;
    o.word = std::uint32_t(at - words.begin());
    m.occurrences.push_back(o);
  }
  return m;
}

TEST(ReviewChoices, EachKindDecidesWhatItShould) {
  misfix::Misspellings m = misspellings(kDocument, {"dogg", "teh"});
  ASSERT_EQ(m.occurrences.size(), 5u);  // Teh dogg teh DOGG TEH
  std::vector<Choice> choices = {
      {ChoiceKind::kReplace, 0, "The"},
      {ChoiceKind::kLeave, 1, ""},
      {ChoiceKind::kReplaceAll, 2, "the"},
      {ChoiceKind::kKeep, 3, ""},
  };
  std::vector<std::size_t> next = {0, 1, 2, 3, 5};
  for (std::size_t n = 0; n <= choices.size(); ++n) {
    std::vector<Choice> made(choices.begin(), choices.begin() + std::ptrdiff_t(n));
    misfix::ReviewState s = misfix::replay(m, made);
    EXPECT_EQ(misfix::next_undecided(m, s), next[n]) << n << " choices";
  }
  misfix::ReviewState s = misfix::replay(m, choices);
  const char corrected[] = "The dogg\r\nthe\0\xe9 DOGG the.\r\n";
  EXPECT_EQ(misfix::corrected_document(kDocument, m, s),
            std::string(corrected, sizeof corrected - 1));
  EXPECT_EQ(misfix::kept_words(m, s), std::vector<std::string>{"dogg"});
  misfix::ReviewCounts c = misfix::count_outcome(m, s);
  EXPECT_EQ(c.replaced, 3u);
  EXPECT_EQ(c.left, 0u);  // the occurrence left is of a kept word
  EXPECT_EQ(c.kept, 1u);

  // Leaving every occurrence keeps nothing; an undecided one counts as left.
  s = misfix::replay(m, {{ChoiceKind::kLeaveAll, 0, ""}});
  EXPECT_EQ(misfix::next_undecided(m, s), 1u);
  EXPECT_EQ(misfix::kept_words(m, s), std::vector<std::string>{});
  EXPECT_EQ(misfix::count_outcome(m, s).left, 5u);
  EXPECT_EQ(misfix::corrected_document(kDocument, m, s), kDocument);
}

// A word of more than 16 letters is looked up whole; its whole run is the
// occurrence, replaced once.
TEST(ReviewChoices, ALongWordIsReplacedWhole) {
  std::string document = "an internationalizaton here\n";
  misfix::Misspellings m = misspellings(document, {"internationalizaton"});
  ASSERT_EQ(m.occurrences.size(), 1u);
  misfix::ReviewState s =
      misfix::replay(m, {{ChoiceKind::kReplace, 0, "internationalization"}});
  EXPECT_EQ(misfix::next_undecided(m, s), m.occurrences.size());
  EXPECT_EQ(misfix::corrected_document(document, m, s), "an internationalization here\n");
  EXPECT_EQ(misfix::count_outcome(m, s).replaced, 1u);
}

// A long word is one occurrence, decided as one, and kept whole: the list
// learns the word itself, never a piece of it.
TEST(ReviewChoices, ALongWordIsDecidedAndKeptWhole) {
  std::string document = "an " + std::string(40, 'q') + " here q" + std::string(15, 'x') + "\n";
  misfix::Misspellings m;
  misfix::find_misspellings(document, misfix::SortedList("an\r\nhere\r\n\x1a"), nullptr, m);
  ASSERT_EQ(m.occurrences.size(), 2u);  // the long word, and the last word
  EXPECT_EQ(misfix::next_undecided(m, misfix::replay(m, {})), 0u);
  EXPECT_EQ(misfix::next_undecided(m, misfix::replay(m, {{ChoiceKind::kLeave, 0, ""}})), 1u);
  EXPECT_EQ(misfix::count_outcome(m, misfix::replay(m, {})).left, 2u);

  misfix::ReviewState kept = misfix::replay(m, {{ChoiceKind::kKeep, 0, ""}});
  EXPECT_EQ(misfix::next_undecided(m, kept), 1u);
  EXPECT_EQ(misfix::kept_words(m, kept), (std::vector<std::string>{std::string(40, 'q')}));
  EXPECT_EQ(misfix::count_outcome(m, kept).left, 1u);
  misfix::ReviewState added = misfix::replay(m, {{ChoiceKind::kAdd, 0, ""}});
  EXPECT_EQ(misfix::added_words(m, added), (std::vector<std::string>{std::string(40, 'q')}));
  EXPECT_EQ(misfix::kept_words(m, added), std::vector<std::string>{});

  misfix::ReviewState replaced = misfix::replay(m, {{ChoiceKind::kReplaceAll, 0, "cue"}});
  EXPECT_EQ(misfix::corrected_document(document, m, replaced), "an cue here q" + std::string(15, 'x') + "\n");
  EXPECT_EQ(misfix::count_outcome(m, replaced).replaced, 1u);
}

// Accented words are replaced whole and in their case: Café and CAFÉ give
// their pattern to the replacement, and no byte of a word is changed
// unless the whole word is replaced.
TEST(ReviewChoices, AccentedWordsAreReplacedWholeInTheirCase) {
  const std::string document = "Caf\xc3\xa9 caf CAF\xc3\x89 cafe\xcc\x81s\n";
  misfix::Misspellings m = misspellings(document, {"caf", "caf\xc3\xa9"});
  ASSERT_EQ(m.occurrences.size(), 3u);  // Café, caf, CAFÉ: "cafés" is none of them
  misfix::ReviewState s = misfix::replay(
      m, {misfix::typed_replacement(ChoiceKind::kReplaceAll, 0, "cr\xc3\xa8me")});
  EXPECT_EQ(misfix::corrected_document(document, m, s),
            "Cr\xc3\xa8me caf CR\xc3\x88ME cafe\xcc\x81s\n");
}

// A typed word in lower case takes each occurrence's case pattern, as a
// chosen suggestion does, whatever its script; one with any capital, or
// that is no valid UTF-8, is written as typed.
TEST(TypedReplacements, ALowerCaseWordTakesTheCaseOfEachOccurrence) {
  struct Case {
    const char* typed;
    bool in_case;
  };
  for (Case c : {Case{"the", true}, {"a lot", true}, {"dog-cat", true}, {"don't", true},
                 {"The", false}, {"tHE", false}, {"McDog", false}, {"caf\xc3\xa9", true},
                 {"caf\xc3\x89", false}, {"\xc3\x89t\xc3\xa9", false}, {"\xe9t\xe9", false}})
    EXPECT_EQ(misfix::takes_case_of_occurrence(c.typed), c.in_case) << c.typed;

  // Teh, teh and TEH with "the" for all; DOGG with "dog", dogg with "Dogg".
  misfix::Misspellings m = misspellings(kDocument, {"dogg", "teh"});
  ASSERT_EQ(m.occurrences.size(), 5u);  // Teh dogg teh DOGG TEH
  std::vector<Choice> choices = {
      misfix::typed_replacement(ChoiceKind::kReplaceAll, 0, "the"),
      misfix::typed_replacement(ChoiceKind::kReplace, 1, "Dogg"),
      misfix::typed_replacement(ChoiceKind::kReplace, 3, "dog"),
  };
  misfix::ReviewState s = misfix::replay(m, choices);
  EXPECT_EQ(misfix::next_undecided(m, s), 5u);
  const char corrected[] = "The Dogg\r\nthe\0\xe9 DOG THE.\r\n";
  EXPECT_EQ(misfix::corrected_document(kDocument, m, s),
            std::string(corrected, sizeof corrected - 1));
  // Undone, the case goes with the replacement.
  s = misfix::replay(m, {choices[1]});
  EXPECT_EQ(misfix::corrected_document(kDocument, m, s), "Teh Dogg" + kDocument.substr(8));
}

// A typed replacement the dictionaries lack is asked about first; a hyphen
// split or several words are held only when every part is.
TEST(TypedReplacements, OneTheDictionariesLackIsAskedAbout) {
  const std::string dictionary = "a\r\naccommodate\r\ncat\r\ndog\r\nlot\r\nof\r\n\x1a";
  const misfix::SortedList held_alternate("zorp\r\n\x1a");
  struct Case {
    const char* typed;
    const char* question;  // empty: applied at once
  };
  const Case cases[] = {
      {"accommodate", ""},
      {"Accommodate", ""},
      {"accommodateate", "accommodateate is not in the dictionaries; use it all the same? (y/n) "},
      {"ACCOMODATE", "ACCOMODATE is not in the dictionaries; use it all the same? (y/n) "},
      {"dog-cat", ""},
      {"dog-catt", "dog-catt is not in the dictionaries (catt); use it all the same? (y/n) "},
      {"dogg-catt", "dogg-catt is not in the dictionaries (dogg, catt); use it all the same? (y/n) "},
      {"a lot", ""},
      {"a lott of lott", "a lott of lott is not in the dictionaries (lott); use it all the same? (y/n) "},
      {"zorp", ""},  // the alternate dictionary's
      {"x", ""},     // no word the checker counts
  };
  std::vector<std::string> typed;
  for (const Case& c : cases) typed.push_back(c.typed);
  std::vector<std::vector<std::string>> not_held;
  ASSERT_EQ(misfix::words_not_held(typed, misfix::SortedList(dictionary), &held_alternate, not_held),
            0);
  ASSERT_EQ(not_held.size(), typed.size());
  for (std::size_t i = 0; i < typed.size(); ++i)
    EXPECT_EQ(misfix::unheld_question(typed[i], not_held[i]), cases[i].question) << typed[i];
}

// Where each occurrence stands: a whole run of letters of any script,
// with the marks after its letters and the apostrophes between them, of any
// length, one occurrence; invalid UTF-8 and other characters separate
// words.  Its word is its folded form.
TEST(Occurrences, AWordIsItsWholeRun) {
  struct Expected {
    std::size_t offset, length;
    std::string word;
  };
  struct Case {
    std::string document;
    std::vector<Expected> occurrences;
  };
  const std::string d = "end\r\ninternationaliza\r\nion\r\nthe\r\n\x1a";
  const Case cases[] = {
      {"teh teh.", {{0, 3, "teh"}, {4, 3, "teh"}}},
      {"the internationalizationn end", {{4, 21, "internationalizationn"}}},
      {"internationalisatoin", {{0, 20, "internationalisatoin"}}},
      {"abcdefghijklmnop'qrs", {{0, 20, "abcdefghijklmnop'qrs"}}},
      {std::string(40, 'q') + "''" + std::string(20, 'q'),
       {{0, 40, std::string(40, 'q')}, {42, 20, std::string(20, 'q')}}},
      {"the " + std::string(1000, 'z'), {{4, 1000, std::string(1000, 'z')}}},
      // Accented letters, precomposed or a letter and a combining mark.
      {"the Caf\xc3\xa9 end", {{4, 5, "caf\xc3\xa9"}}},
      {"na\xc3\xafve", {{0, 6, "na\xc3\xafve"}}},
      {"cafe\xcc\x81", {{0, 6, "caf\xc3\xa9"}}},
      {"\xcc\x81" "ab", {{2, 2, "ab"}}},  // a mark starts no word
      // The typographic apostrophe inside a word, folded to the plain one;
      // at an end it is no part of the word.
      {"don\xe2\x80\x99t \xe2\x80\x99tis dogs\xe2\x80\x99",
       {{0, 7, "don't"}, {11, 3, "tis"}, {15, 4, "dogs"}}},
      // Invalid UTF-8 separates words and is never part of one.
      {"caff\xe9 \x82zz\xc3 ab\xff\xfe" "cd", {{0, 4, "caff"}, {7, 2, "zz"}, {11, 2, "ab"}, {15, 2, "cd"}}},
      // Other scripts; a one-letter word is no word.
      {"\xce\x9b\xcf\x8c\xce\xb3\xce\xbf\xcf\x82 \xc3\xa9",
       {{0, 10, "\xce\xbb\xcf\x8c\xce\xb3\xce\xbf\xcf\x83"}}},
  };
  for (const Case& c : cases) {
    misfix::Misspellings m;
    misfix::find_misspellings(c.document, misfix::SortedList(d), nullptr, m);
    ASSERT_EQ(m.occurrences.size(), c.occurrences.size()) << c.document;
    for (std::size_t i = 0; i < c.occurrences.size(); ++i) {
      const Expected& e = c.occurrences[i];
      EXPECT_EQ(m.occurrences[i].offset, e.offset) << c.document;
      EXPECT_EQ(m.occurrences[i].length, e.length) << c.document;
      EXPECT_EQ(m.words[m.occurrences[i].word], e.word) << c.document;
    }
  }
}

TEST(ReviewChoices, Ordinals) {
  struct Case {
    std::size_t n;
    const char* text;
  };
  for (Case c : {Case{1, "1st"}, {2, "2nd"}, {3, "3rd"}, {4, "4th"}, {11, "11th"}, {12, "12th"},
                 {13, "13th"}, {21, "21st"}, {102, "102nd"}, {111, "111th"}})
    EXPECT_EQ(misfix::ordinal(c.n), c.text);
}

// ---- safe display -----------------------------------------------------------

TEST(SafeDisplay, ControlAndHighBytesAreVisibleEscapes) {
  struct Case {
    std::string text;
    bool utf8;
    std::string shown;
  };
  const Case cases[] = {
      {"plain text", false, "plain text"},
      {"\x1b]0;title\x07", false, "^[]0;title^G"},
      {std::string("\0\x01\x1f\x7f", 4), false, "^@^A^_^?"},
      {"\x9b" "31m", false, "\\x9b31m"},
      {"caf\xc3\xa9", false, "caf\\xc3\\xa9"},
      {"caf\xc3\xa9", true, "caf\xc3\xa9"},
      // C1 controls, stray and overlong bytes, surrogates, marks that
      // reorder text: escapes even in a UTF-8 locale.
      {"\xc2\x9b" "2J", true, "\\xc2\\x9b2J"},
      {"\xc3", true, "\\xc3"},
      {"\xc0\xaf", true, "\\xc0\\xaf"},
      {"\xed\xa0\x80", true, "\\xed\\xa0\\x80"},
      {"a\xe2\x80\xae" "b", true, "a\\xe2\\x80\\xaeb"},
      {"\xe2\x82\xac", true, "\xe2\x82\xac"},
      {"\t.\tab", false, std::string(8, ' ') + "." + std::string(7, ' ') + "ab"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(misfix::safe_text(c.text, c.utf8), c.shown);
    std::size_t width = 0;
    for (const misfix::Glyph& g : misfix::glyphs(c.text, c.utf8)) width += g.width;
    EXPECT_EQ(width, misfix::shown_width(c.text, c.utf8));
  }
  EXPECT_EQ(misfix::shown_width("caf\xc3\xa9", true), 4u);
  EXPECT_EQ(misfix::shown_width("caf\xc3\xa9", false), 11u);
}

// What counts as a character of UTF-8, for the screens and for --json alike.
TEST(SafeDisplay, ValidUtf8Characters) {
  struct Case {
    std::string bytes;
    std::size_t length;  // 0: no valid character there
    std::uint32_t cp;
    bool printable;
  };
  const Case cases[] = {
      {"a", 1, 'a', true},
      {"\x1b", 1, 0x1b, false},
      {"\x7f", 1, 0x7f, false},
      {"\xc2\x80", 2, 0x80, false},
      {"\xc2\xa0", 2, 0xa0, true},
      {"\xe2\x82\xac", 3, 0x20ac, true},
      {"\xe2\x80\xae", 3, 0x202e, false},
      {"\xef\xbb\xbf", 3, 0xfeff, false},
      {"\xf0\x9f\x98\x80", 4, 0x1f600, true},
      {"\xf4\x8f\xbf\xbf", 4, 0x10ffff, true},
      {"\xf4\x90\x80\x80", 0, 0, false},  // past U+10FFFF
      {"\xf5\x80\x80\x80", 0, 0, false},
      {"\xf8\x80\x80", 0, 0, false},
      {"\xc0\xaf", 0, 0, false},            // overlong
      {"\xe0\x9f\xbf", 0, 0, false},
      {"\xf0\x8f\xbf\xbf", 0, 0, false},
      {"\xed\xa0\x80", 0, 0, false},       // a surrogate
      {"\xe2\x82", 0, 0, false},            // cut short
      {"\x80", 0, 0, false},
  };
  for (const Case& c : cases) {
    std::uint32_t cp = 0;
    EXPECT_EQ(misfix::utf8_character(c.bytes, &cp), c.length) << c.cp;
    if (c.length == 0) continue;
    EXPECT_EQ(cp, c.cp);
    EXPECT_EQ(misfix::printable_character(cp), c.printable) << c.cp;
  }
}

TEST(SafeDisplay, TheLocaleThatDecides) {
  struct Case {
    std::vector<std::string> env;
    bool utf8;
  };
  const Case cases[] = {
      {{}, false},
      {{"LANG=C"}, false},
      {{"LANG=en_GB.UTF-8"}, true},
      {{"LANG=C.utf8"}, true},
      {{"LC_ALL=C", "LANG=en_GB.UTF-8"}, false},
      {{"LC_CTYPE=de_DE.UTF-8", "LANG=C"}, true},
      {{"LC_ALL=", "LANG=C.UTF-8"}, true},
  };
  for (const Case& c : cases) EXPECT_EQ(misfix::utf8_locale(c.env), c.utf8) << c.env.size();
}

}  // namespace
