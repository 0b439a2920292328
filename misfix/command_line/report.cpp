/*
 * Turns a checked document's misspellings into text on standard output, one line for each
 * occurrence. Suggestions are looked up once for each distinct word before the loop, and an
 * occurrence reaches its own through its word index. A line is built from several prints, and
 * open_result is then asked for an error before the next line starts.
 */
#include "misfix/command_line/report.h"

#include <string>
#include <string_view>
#include <vector>

#include "common/runtime.h"
#include "misfix/engine/json_text.h"
#include "misfix/engine/messages.h"
#include "tool/messages.h"
#include "unicode/case.h"

namespace misfix {

using namespace telvarn;

namespace {

void print_number(std::size_t n) { print(std::to_string(n)); }

// A JSON string by the one rule of json_text.h.
void print_json_string(std::string_view s) {
  std::string out;
  append_json_string(out, s);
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
  // Leaves before the lookup below, so bare words cost no suggestions.
  if (o.bare_words) return report_bare_words(c);
  std::vector<Suggestions> suggestions;
  // A document with no misspelling builds no lexicon.
  if (o.suggestions > 0 && !m.words.empty()) {
    suggestions = suggestions_for_all(*c.session, m.words, false);
  } else {
    // One empty entry for each word keeps the index by occ.word in range when no suggestions are
    // wanted.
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
        // For "teh" with "the" and "ten" this gives "teh: the, ten"; with no suggestions the line
        // ends at the colon.
        print(i == 0 ? " " : ", ");
        print(with_case_of(word, s[i]));
      }
      print("\n");
    } else {
      print("{\"file\":");
      // The name as the options hold it, not the shown() form the list lines use.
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
      // The entry in m.words, beside the document's own spelling given as "word".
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
