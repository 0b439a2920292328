#include "misfix/document.h"

#include <unordered_map>
#include <unordered_set>

#include "common/textfile.h"
#include "misfix/files.h"
#include "spelling/misspelling_merge.h"
#include "spelling/scanner.h"
#include "spelling/wordtable.h"

namespace misfix {

using namespace telvarn;

namespace {

// Shorter words are neither counted nor looked up by the checker.
constexpr std::size_t kShortestCheckedWord = 2;

bool is_letter(unsigned char c) { return (c | 0x20) >= 'a' && (c | 0x20) <= 'z'; }

// The first letter at or after `from`: where the scanner's next word begins,
// since it skips every other byte before one.
std::size_t first_letter(const std::string& text, std::size_t from) {
  while (from < text.size() && !is_letter(static_cast<unsigned char>(text[from]))) ++from;
  return from;
}

// The run of letters that starts at `start`, with every apostrophe that
// stands between two letters: the word as the document writes it, however
// long, where the scanner keeps only its first 16 characters.
std::size_t run_length(const std::string& text, std::size_t start) {
  std::size_t end = start;
  auto letter_at = [&](std::size_t i) {
    return i < text.size() && is_letter(static_cast<unsigned char>(text[i]));
  };
  while (letter_at(end) || (text[end] == '\'' && end > start && letter_at(end + 1)))
    ++end;
  return end - start;
}

// The start of the run that holds the letter at `at`: back over letters, and
// over each apostrophe that has a letter on both sides.
std::size_t run_start(const std::string& text, std::size_t at) {
  auto letter_at = [&](std::size_t i) { return is_letter(static_cast<unsigned char>(text[i])); };
  while (at > 0) {
    if (letter_at(at - 1)) {
      --at;
    } else if (at >= 2 && text[at - 1] == '\'' && letter_at(at - 2)) {
      at -= 2;
    } else {
      break;
    }
  }
  return at;
}

// Counts lines up to a position, forward only.  A CR, an LF, or a CR with
// an LF after it each end one line.
struct LineCounter {
  std::size_t pos = 0;
  std::size_t line = 1;
  std::size_t line_start = 0;
};

void advance_to(LineCounter& c, const std::string& text, std::size_t target) {
  while (c.pos < target) {
    unsigned char b = static_cast<unsigned char>(text[c.pos++]);
    if (b == kCR) {
      if (c.pos < text.size() && static_cast<unsigned char>(text[c.pos]) == kLF) ++c.pos;
    } else if (b != kLF) {
      continue;
    }
    ++c.line;
    c.line_start = c.pos;
  }
}

}  // namespace

int misspelled_words(const std::string& document, const std::string& dictionary,
                     const std::string* alternate, std::vector<std::string>& words) {
  TextFile source;
  open_in_memory(source, document);
  WordTable table;
  create_table(table);
  if (int e = open_result()) return e;
  Word word;
  while (!at_eof(source)) {
    next_word(source, word);
    if (word.length < kShortestCheckedWord) continue;
    insert_word(table, word);
    if (int e = open_result()) {  // no memory left for the word
      release_table(table);
      return e;
    }
  }
  finish_table(table);

  TextFile dictionary_file;
  TextFile alternate_file;
  open_in_memory(dictionary_file, dictionary);
  ListWalk walk;
  walk.dictionary = &dictionary_file;
  if (alternate != nullptr) {
    open_in_memory(alternate_file, *alternate);
    walk.alternate = &alternate_file;
  }
  words.clear();
  for (std::size_t i = 1; i <= word_count(table); ++i) {
    std::string_view w = table_entry(table, i);
    if (!known_word(walk, w)) words.emplace_back(w);
  }
  release_table(table);
  return 0;
}

bool long_run(const Occurrence& o) { return o.length > kMaxWordLength; }

std::string folded_run(const std::string& document, const Occurrence& o) {
  std::string run(written(document, o));
  for (char& c : run)
    if (c >= 'A' && c <= 'Z') c = char(c + 0x20);
  return run;
}

void locate_occurrences(const std::string& document, Misspellings& m) {
  m.occurrences.clear();
  m.inner.clear();
  if (m.words.empty()) return;
  std::unordered_map<std::string_view, std::uint32_t> index;
  for (std::uint32_t i = 0; i < m.words.size(); ++i) index.emplace(m.words[i], i);

  TextFile source;
  open_in_memory(source, document);
  LineCounter lines;
  Word word;
  std::size_t run_end = 0;  // of the last occurrence
  std::unordered_set<std::uint32_t> in_run;  // the words of that run, when it is long
  while (!at_eof(source)) {
    std::size_t before = source.pos;
    next_word(source, word);
    if (word.length < kShortestCheckedWord) continue;
    auto found = index.find(word.view());
    if (found == index.end()) continue;
    std::size_t at = first_letter(document, before);
    std::uint32_t w = found->second;
    if (at < run_end) {  // a further word of the last occurrence's run
      if (in_run.empty()) in_run.insert(m.occurrences.back().word);
      if (in_run.insert(w).second) m.inner.push_back({m.occurrences.size() - 1, w});
      continue;
    }
    Occurrence o;
    // The checker's first word of a long run may be one it knows.
    o.offset = run_start(document, at);
    o.length = run_length(document, o.offset);
    o.word = w;
    advance_to(lines, document, o.offset);
    o.line = lines.line;
    o.column = o.offset - lines.line_start + 1;
    m.occurrences.push_back(o);
    run_end = o.offset + o.length;
    if (!in_run.empty()) in_run.clear();
  }
}

}  // namespace misfix
