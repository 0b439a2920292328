#include "unicode/words.h"

#include <unicase.h>
#include <unictype.h>
#include <uninorm.h>

#include <cstdint>
#include <cstdlib>

#include "common/ascii.h"
#include "common/linescan.h"
#include "common/runtime.h"
#include "common/textfile.h"
#include "spelling/scanner.h"
#include "unicode/utf8.h"

namespace misfix {

namespace {

constexpr std::uint32_t kNoCharacter = 0xFFFFFFFF;  // a byte of no valid UTF-8
constexpr std::uint32_t kRightQuote = 0x2019;
constexpr std::string_view kRightQuoteBytes = "\xe2\x80\x99";
using telvarn::kCtrlZ;

// The character at `at`: its code point and length, or kNoCharacter for one
// byte that is no part of valid UTF-8.
struct Character {
  std::uint32_t cp = kNoCharacter;
  std::size_t length = 1;
};

Character character_at(std::string_view text, std::size_t at) {
  unsigned char b = static_cast<unsigned char>(text[at]);
  if (b < 0x80) return {b, 1};
  Character c;
  std::uint32_t cp = 0;
  if (std::size_t n = utf8_character(text.substr(at), &cp)) c = {cp, n};
  return c;
}

bool is_letter(std::uint32_t cp) {
  if (cp < 0x80) return (cp | 0x20) >= 'a' && (cp | 0x20) <= 'z';
  return cp != kNoCharacter && uc_is_general_category(cp, UC_LETTER);
}

bool is_mark(std::uint32_t cp) {
  return cp >= 0x300 && cp != kNoCharacter && uc_is_general_category(cp, UC_MARK);
}

bool is_apostrophe(std::uint32_t cp) { return cp == '\'' || cp == kRightQuote; }

bool all_ascii(std::string_view s) {
  for (char c : s)
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  return true;
}

// The end of the run of letters that starts at `start`: on over letters,
// over the marks that follow them, and over each apostrophe with a letter
// right after it; `letters` counts the letters.
std::size_t run_end(std::string_view text, std::size_t start, std::size_t& letters) {
  std::size_t at = start;
  letters = 0;
  while (at < text.size()) {
    Character c = character_at(text, at);
    if (is_letter(c.cp)) {
      ++letters;
    } else if (at == start || !(is_mark(c.cp) ||
                                (is_apostrophe(c.cp) && at + c.length < text.size() &&
                                 is_letter(character_at(text, at + c.length).cp)))) {
      break;
    }
    at += c.length;
  }
  return at;
}

// Where the checker's scanner is between two words, at or before `at`: just
// after a byte that is neither a letter nor an apostrophe, since every such
// byte either ends a word or is skipped before one.
std::size_t scanner_rest_before(const std::string& text, std::size_t at) {
  auto letter = [](unsigned char b) { return (b | 0x20) >= 'a' && (b | 0x20) <= 'z'; };
  while (at > 0) {
    unsigned char b = static_cast<unsigned char>(text[at - 1]);
    if (!letter(b) && b != '\'') break;
    --at;
  }
  return at;
}

// True when a line of a list starts at `p`: at the start, after an LF, or
// after a CR that no LF follows.
bool line_starts_at(std::string_view text, std::size_t p) {
  if (p == 0) return true;
  if (text[p - 1] == '\n') return true;
  return text[p - 1] == '\r' && (p >= text.size() || text[p] != '\n');
}

std::size_t line_end(std::string_view text, std::size_t start) {
  std::size_t e = start;
  while (e < text.size() && text[e] != '\r' && text[e] != '\n') ++e;
  return e;
}

std::size_t next_line(std::string_view text, std::size_t end) {
  if (end >= text.size()) return text.size();
  if (text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n') return end + 2;
  return end + 1;
}

}  // namespace

void start_word_scan(WordScan& scan, std::string_view text) {
  scan.text = text;
  scan.pos = 0;
}

bool next_text_word(WordScan& scan, TextWord& word) {
  std::string_view text = scan.text;
  while (scan.pos < text.size()) {
    Character c = character_at(text, scan.pos);
    if (!is_letter(c.cp)) {
      scan.pos += c.length;
      continue;
    }
    std::size_t letters = 0;
    std::size_t start = scan.pos;
    scan.pos = run_end(text, start, letters);
    if (letters < scan.shortest) continue;
    word = {start, scan.pos - start, letters};
    return true;
  }
  return false;
}

std::size_t text_end(const std::string& document) {
  std::size_t first = document.find(kCtrlZ);
  if (first == std::string::npos) return document.size();
  // The checker's own scan, from just before that Ctrl-Z to where it stops.
  telvarn::TextFile f;
  open_in_memory(f, document);
  f.pos = scanner_rest_before(document, first);
  telvarn::Word w;
  while (!telvarn::at_eof(f)) telvarn::next_word(f, w);
  // At the physical end the layer empties the buffer.
  return f.pos < f.count ? f.pos : document.size();
}

bool valid_utf8(std::string_view s) {
  for (std::size_t i = 0; i < s.size();) {
    Character c = character_at(s, i);
    if (c.cp == kNoCharacter) return false;
    i += c.length;
  }
  return true;
}

bool is_one_word(std::string_view s) {
  if (s.empty() || !is_letter(character_at(s, 0).cp)) return false;
  std::size_t letters = 0;
  return run_end(s, 0, letters) == s.size() && letters >= kShortestWord;
}

std::string folded(std::string_view text) {
  std::string out;
  fold_into(text, out);
  return out;
}

void fold_into(std::string_view text, std::string& out) {
  if (all_ascii(text) || !valid_utf8(text)) {
    out.assign(text);
    for (char& c : out)
      c = telvarn::ascii_lower(c);
    return;
  }
  std::string plain;
  for (std::size_t i = 0; i < text.size();) {
    if (text.substr(i, kRightQuoteBytes.size()) == kRightQuoteBytes) {
      plain += '\'';
      i += kRightQuoteBytes.size();
    } else {
      plain += text[i++];
    }
  }
  std::size_t length = 0;
  std::uint8_t* f = u8_casefold(reinterpret_cast<const std::uint8_t*>(plain.data()), plain.size(),
                                nullptr, UNINORM_NFC, nullptr, &length);
  if (f == nullptr) telvarn::library_memory_ran_out();  // the text is valid, so nothing else fails
  out.assign(reinterpret_cast<const char*>(f), length);
  std::free(f);
}

std::string_view list_text(std::string_view list) {
  return list.substr(0, list.find(kCtrlZ));
}

std::vector<std::string> list_words(std::string_view bytes) {
  std::vector<std::string> words;
  std::string_view rest(bytes);
  rest = rest.substr(0, rest.find(char(kCtrlZ)));
  while (!rest.empty()) {
    std::size_t end = rest.find('\n');
    std::string_view line = rest.substr(0, end);
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.empty()) continue;
    words.push_back(folded(line));
  }
  return words;
}

bool list_holds(std::string_view text, std::string_view word) {
  // Every line that starts before `lo` is less than the word, every one
  // that starts at `hi` or after it greater; both are line starts.
  std::size_t lo = 0, hi = text.size();
  while (lo < hi) {
    std::size_t s = lo + (hi - lo) / 2;
    while (s > lo && !line_starts_at(text, s)) --s;
    std::size_t e = line_end(text, s);
    int order = text.substr(s, e - s).compare(word);
    if (order == 0) return true;
    if (order < 0) lo = next_line(text, e);
    else hi = s;
  }
  return false;
}

void start_list_walk(ListWalk& walk, std::string_view text) {
  walk = ListWalk{};
  walk.text = text;
}

bool walk_holds(ListWalk& walk, std::string_view word) {
  while (!walk.started || walk.line.compare(word) < 0) {
    if (walk.next >= walk.text.size()) {
      if (!walk.started) return false;  // an empty list
      break;
    }
    std::size_t e = line_end(walk.text, walk.next);
    walk.line = walk.text.substr(walk.next, e - walk.next);
    walk.next = next_line(walk.text, e);
    walk.started = true;
  }
  return walk.started && walk.line == word;
}

}  // namespace misfix
