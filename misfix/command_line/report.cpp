#include "misfix/command_line/report.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/runtime.h"
#include "misfix/engine/display.h"
#include "misfix/engine/messages.h"
#include "tool/messages.h"
#include "unicode/case.h"
#include "unicode/utf8.h"

namespace misfix {

using namespace telvarn;

namespace {

void print_number(std::size_t n) { print(std::to_string(n)); }

// A JSON string, valid UTF-8 whatever the bytes: a character that the
// screens show passes as it is, every other one is a \u escape, and a byte
// that is no part of valid UTF-8 stands for the character of its number (as
// Latin-1 reads it).
void print_json_string(std::string_view s) {
  static const char* hex = "0123456789abcdef";
  std::string out = "\"";
  for (std::size_t i = 0; i < s.size();) {
    std::uint32_t cp = 0;
    std::size_t n = utf8_character(s.substr(i), &cp);
    bool stray = n == 0;
    if (stray) {
      cp = static_cast<unsigned char>(s[i]);
      n = 1;
    }
    if (cp == '"' || cp == '\\') {
      out += '\\';
      out += char(cp);
    } else if (!printable_character(cp)) {  // each of them below U+10000
      out += "\\u";
      for (int shift = 12; shift >= 0; shift -= 4) out += hex[(cp >> shift) & 15];
    } else if (stray) {
      out += char(0xC0 | (cp >> 6));
      out += char(0x80 | (cp & 0x3F));
    } else {
      out.append(s.substr(i, n));
    }
    i += n;
  }
  out += '"';
  print(out);
}

// Each occurrence as the document writes it, alone on its line; the
// misspellings are what was asked for, so status 0.
int report_bare_words(const DocumentCheck& c) {
  for (const Occurrence& occ : c.misspellings.occurrences) {
    print(written(c.source.bytes, occ));
    print("\n");
    if (int e = open_result()) standard_output_failed(e);
  }
  return kExitClean;
}

}  // namespace

int report(DocumentCheck& c) {
  const Options& o = c.options;
  const Misspellings& m = c.misspellings;
  if (o.bare_words) return report_bare_words(c);
  std::vector<Suggestions> suggestions;
  // A document with no misspelling builds no lexicon.
  if (o.suggestions > 0 && !m.words.empty()) {
    suggestions = suggestions_for_all(*c.session, m.words, false);
  } else {
    suggestions.resize(m.words.size());
  }
  std::string name = shown(o.source);
  for (std::size_t k = 0; k < m.occurrences.size(); ++k) {
    const Occurrence& occ = m.occurrences[k];
    std::string_view word = written(c.source.bytes, occ);
    const auto& s = suggestions[occ.word];
    if (o.run == RunKind::kList) {
      print(name);
      print(":");
      print_number(occ.line);
      print(":");
      print_number(occ.column);
      print(": ");
      print(word);
      print(":");
      for (std::size_t i = 0; i < s.size(); ++i) {
        print(i == 0 ? " " : ", ");
        print(with_case_of(word, s[i]));
      }
      print("\n");
    } else {
      print("{\"file\":");
      print_json_string(o.source);
      print(",\"line\":");
      print_number(occ.line);
      print(",\"column\":");
      print_number(occ.column);
      print(",\"offset\":");
      print_number(occ.offset);
      print(",\"length\":");
      print_number(occ.length);
      print(",\"word\":");
      print_json_string(word);
      print(",\"checked\":");
      print_json_string(m.words[occ.word]);
      print(",\"suggestions\":[");
      for (std::size_t i = 0; i < s.size(); ++i) {
        if (i > 0) print(",");
        print_json_string(with_case_of(word, s[i]));
      }
      print("]}\n");
    }
    if (int e = open_result()) standard_output_failed(e);
  }
  return m.words.empty() ? kExitClean : kExitSome;
}

}  // namespace misfix
