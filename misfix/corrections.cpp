#include "misfix/corrections.h"

#include <algorithm>

#include "common/byteorder.h"
#include "common/textfile.h"
#include "misfix/files.h"
#include "misfix/suggest.h"
#include "spelling/scanner.h"

namespace misfix {

using namespace telvarn;

namespace {

bool is_blank(char c) { return c == ' ' || c == '\t'; }

bool holds_control_byte(std::string_view field) {
  for (char c : field)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) return true;
  return false;
}

// The checker's word for a WRONG field, or empty when it is not one: letters
// and inner apostrophes, folded, cut to 16 characters.
std::string checker_word(std::string_view field) {
  std::string w;
  for (std::size_t i = 0; i < field.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(field[i]);
    bool inner = c == kApostrophe && i > 0 && i + 1 < field.size() &&
                 field[i - 1] != '\'' && field[i + 1] != '\'';
    if (!fold_if_letter(c) && !inner) return {};
    w.push_back(char(c));
  }
  if (w.size() > kMaxWordLength) w.resize(kMaxWordLength);
  if (!w.empty() && w.back() == '\'') w.pop_back();  // cut between an apostrophe and its letter
  return w;
}

}  // namespace

bool parse_fixes(const std::string& text, std::vector<Fix>& fixes, std::size_t* bad_line,
                 std::string* why) {
  fixes.clear();
  std::size_t i = 0, number = 0;
  while (i < text.size()) {
    std::size_t end = text.find_first_of("\r\n", i);
    if (end == std::string::npos) end = text.size();
    std::string_view line(text.data() + i, end - i);
    i = end;
    if (i < text.size() && text[i] == '\r') {
      ++i;
      if (i < text.size() && text[i] == '\n') ++i;
    } else if (i < text.size()) {
      ++i;  // an LF
    }
    ++number;
    // WRONG is the first field; RIGHT is the rest of the line after it, so
    // that a replacement may be two words ("alot a lot"): its inner blanks
    // kept, the blanks around it dropped.
    std::size_t k = 0;
    while (k < line.size() && is_blank(line[k])) ++k;
    std::size_t start = k;
    while (k < line.size() && !is_blank(line[k])) ++k;
    std::string_view first = line.substr(start, k - start);
    std::string_view rest = line.substr(k);
    while (!rest.empty() && is_blank(rest.front())) rest.remove_prefix(1);
    while (!rest.empty() && is_blank(rest.back())) rest.remove_suffix(1);
    std::vector<std::string_view> fields;
    if (!first.empty()) fields.push_back(first);
    if (!rest.empty()) fields.push_back(rest);
    if (fields.empty() || fields[0][0] == '#') continue;
    Fix f;
    f.wrong = checker_word(fields[0]);
    f.line = number;
    if (f.wrong.size() < 2) {
      *bad_line = number;
      *why = "\"" + std::string(fields[0]) + "\" is not a word the checker reports";
      return false;
    }
    if (fields.size() == 2 && holds_control_byte(fields[1])) {
      *bad_line = number;
      *why = "the replacement \"" + std::string(fields[1]) + "\" holds a control byte";
      return false;
    }
    if (fields.size() == 2) f.right = std::string(fields[1]);
    fixes.push_back(std::move(f));
  }
  return true;
}

std::string apply_replacements(const std::string& document, const Misspellings& m,
                               const Decisions& d) {
  std::string out;
  out.reserve(document.size());
  std::size_t copied = 0;  // the document's bytes before this are in `out`
  for (const Occurrence& o : m.occurrences) {
    const std::string& right = d.replacement[o.word];
    if (right.empty()) continue;
    out.append(document, copied, o.offset - copied);
    out += with_case_of(written(document, o), right);
    copied = o.offset + o.length;
  }
  out.append(document, copied, std::string::npos);
  return out;
}

int words_not_held(const std::vector<std::string>& replacements, const std::string& dictionary,
                   const std::string* alternate, std::vector<std::vector<std::string>>& not_held) {
  // One walk of the dictionaries for them all: the replacements as the
  // lines of one text.
  std::string text;
  for (const std::string& r : replacements) text += r + "\n";
  std::vector<std::string> unknown;  // in byte order
  if (int e = misspelled_words(text, dictionary, alternate, unknown)) return e;
  auto is_unknown = [&](std::string_view w) {
    auto at = std::lower_bound(unknown.begin(), unknown.end(), w,
                               [](const std::string& a, std::string_view b) { return less_bytes(a, b); });
    return at != unknown.end() && *at == w;
  };
  not_held.assign(replacements.size(), {});
  for (std::size_t i = 0; i < replacements.size(); ++i) {
    TextFile f;
    open_in_memory(f, replacements[i]);
    Word word;
    while (!at_eof(f)) {
      next_word(f, word);
      if (word.length < kShortestCountedWord || !is_unknown(word.view())) continue;
      std::vector<std::string>& found = not_held[i];
      if (std::find(found.begin(), found.end(), word.view()) == found.end())
        found.emplace_back(word.view());
    }
  }
  return 0;
}

std::string misspelling_list(const std::vector<std::string>& words) {
  std::string out;
  for (const std::string& w : words) {
    out += w;
    out += "\r\n";
  }
  out += char(kCtrlZ);
  return out;
}

}  // namespace misfix
