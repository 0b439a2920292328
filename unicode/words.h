// misfix's words: what a person reads as one word in UTF-8 text.
//
// A word is a run of letters (any script), with the combining marks that
// follow its letters and the apostrophes (' and the typographic U+2019)
// that stand between two of its letters, of any length.  Every other
// character, and every byte that is no part of valid UTF-8, separates
// words.  A word is compared in its folded form: Unicode case folding in
// composed form (NFC), so that "CAFÉ", "Café" and a "café" whose accent is
// a combining mark are one word, and U+2019 as the plain apostrophe.  A
// word of ASCII letters folds to the lower case the checker gives it.
//
// The word lists hold folded words, one a line, in byte order; a word is
// looked up by binary search over the lines, compared whole.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace misfix {

// Shorter words, in letters, are neither reported nor looked up, as in the
// checker.
inline constexpr std::size_t kShortestWord = 2;

// One word of a text: where it stands, and how many letters it has.
struct TextWord {
  std::size_t offset = 0;
  std::size_t length = 0;   // bytes, of the whole run
  std::size_t letters = 0;  // its letters, marks and apostrophes not counted
};

// The walk through the words of a text, one at a time.
struct WordScan {
  std::string_view text;  // up to where the words end
  std::size_t pos = 0;
  std::size_t shortest = kShortestWord;  // in letters: shorter words are passed over
};

// A walk from the start of `text`.
void start_word_scan(WordScan& scan, std::string_view text);

// The next word of the walk, or false when no word is left.  Words of
// fewer than `scan.shortest` letters are passed over.
bool next_text_word(WordScan& scan, TextWord& word);

// Where the checker stops reading `document`: its first Ctrl-Z, unless the
// checker's scanner reads past that one (as it does right after a word of
// one letter), or its physical end.  No word is looked for beyond it.
std::size_t text_end(const std::string& document);

// True when `s` is exactly one word of at least kShortestWord letters, as
// a fix list, --add, a word list or the dictionary maker may give one.
bool is_one_word(std::string_view s);

// True when every byte of `text` is part of a valid UTF-8 character.
bool valid_utf8(std::string_view text);

// The folded form of a word, or of any valid UTF-8 text; a text that is no
// valid UTF-8 has only its ASCII letters folded.
std::string folded(std::string_view text);

// The same into `out`, whose room is kept from one word to the next.
void fold_into(std::string_view text, std::string& out);

// A word list's bytes up to its end of text: its first Ctrl-Z, or its end.
std::string_view list_text(std::string_view list);

// The words of a word list as misfix compares them: one a line (LF or
// CR LF), up to a Ctrl-Z, each folded, empty lines passed over.
std::vector<std::string> list_words(std::string_view bytes);

// True when the text of a word list (`list_text`: lines ended by CR LF, LF
// or CR, in byte order) holds a line that is `word`, whole.
bool list_holds(std::string_view text, std::string_view word);

// A walk down the lines of a word list's text, in step with words asked
// about in ascending byte order: for many words, one pass over the list
// costs less than a search for each.
struct ListWalk {
  std::string_view text;
  std::size_t next = 0;    // where the line after `line` starts
  std::string_view line;   // the line reached; none before the first
  bool started = false;
};

void start_list_walk(ListWalk& walk, std::string_view text);

// True when the list holds `word`, which is not less than any word asked
// about before on this walk.
bool walk_holds(ListWalk& walk, std::string_view word);

}  // namespace misfix
