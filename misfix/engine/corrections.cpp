#include "misfix/engine/corrections.h"

#include <algorithm>

#include "common/byteorder.h"
#include "common/textfile.h"
#include "misfix/engine/files.h"
#include "unicode/case.h"
#include "unicode/words.h"

namespace misfix {

using namespace telvarn;

namespace {

bool is_blank(char c) { return c == ' ' || c == '\t'; }

bool holds_control_byte(std::string_view field) {
  for (char c : field)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) return true;
  return false;
}

// The word a WRONG field names, folded, or empty when the field is not one
// word of misfix's (unicode/words.h): a word of any length and any script.
std::string fix_list_word(std::string_view field) {
  if (!is_one_word(field)) return {};
  return folded(field);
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
    // A Ctrl-Z at a line's start ends the list, as it ends every list of
    // the suite: what an editor of the console's leaves after it is no line.
    if (!line.empty() && line[0] == char(kCtrlZ)) break;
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
    f.wrong = fix_list_word(fields[0]);
    f.line = number;
    if (f.wrong.empty()) {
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

int words_not_held(const std::vector<std::string>& replacements, const Dictionary& dictionary,
                   const Dictionary* alternate, std::vector<std::vector<std::string>>& not_held) {
  not_held.assign(replacements.size(), {});
  for (std::size_t i = 0; i < replacements.size(); ++i) {
    // Each word the document will hold, in its order in the replacement.
    std::vector<std::string> unknown = words_not_in_lists(replacements[i], dictionary, alternate);
    WordScan scan;
    start_word_scan(scan, replacements[i]);
    TextWord w;
    std::vector<std::string>& found = not_held[i];
    while (next_text_word(scan, w)) {
      std::string word = folded(std::string_view(replacements[i]).substr(w.offset, w.length));
      if (!std::binary_search(unknown.begin(), unknown.end(), word,
                              [](std::string_view a, std::string_view b) { return less_bytes(a, b); }))
        continue;
      if (std::find(found.begin(), found.end(), word) == found.end()) found.push_back(word);
    }
  }
  return 0;
}

std::string word_list_bytes(const std::vector<std::string>& words) {
  std::string out;
  for (const std::string& w : words) {
    out += w;
    out += "\r\n";
  }
  out += char(kCtrlZ);
  return out;
}

}  // namespace misfix
