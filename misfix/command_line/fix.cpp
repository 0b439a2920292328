#include "misfix/command_line/fix.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/byteorder.h"
#include "misfix/engine/corrections.h"
#include "misfix/engine/messages.h"
#include "misfix/engine/save.h"
#include "tool/messages.h"

namespace misfix {

using namespace telvarn;

namespace {

// The misspelled word `word` by index, or the number of words when it is
// none of them.
std::size_t word_index(const Misspellings& m, std::string_view word) {
  auto at = std::lower_bound(m.words.begin(), m.words.end(), word,
                             [](const std::string& a, std::string_view b) { return less_bytes(a, b); });
  return at != m.words.end() && *at == word ? std::size_t(at - m.words.begin()) : m.words.size();
}

// The fix list read, and what its lines decide for each misspelled word.
// A line for a word that is no misspelling of the document is passed over
// with a warning; two lines that decide one word two ways end the run.
Decisions take_decisions(const DocumentCheck& c) {
  const Misspellings& m = c.misspellings;
  // Read as a document is: a FIFO named as the list would hold the run
  // until a writer came, so only a regular file, standard input under any
  // name, or a pipe no directory holds is read.
  ReadFile text;
  bool refused = false;
  if (int e = read_document(c.options.fixes, text, &refused))
    end_in_trouble(failure_text(c.options.fixes, e), e);
  if (refused) end_in_trouble(c.options.fixes + ": not a regular file");
  std::vector<Fix> fixes;
  std::size_t bad_line = 0;
  std::string why;
  if (!parse_fixes(text.bytes, fixes, &bad_line, &why))
    end_in_trouble(c.options.fixes + ":" + std::to_string(bad_line) + ": " + why);
  Decisions d;
  d.replacement.assign(m.words.size(), std::string());
  d.kept.assign(m.words.size(), false);
  d.line.assign(m.words.size(), 0);
  std::vector<std::size_t>& decided_at = d.line;
  for (const Fix& f : fixes) {
    std::string where = c.options.fixes + ":" + std::to_string(f.line) + ": ";
    std::size_t k = word_index(m, f.wrong);
    if (k == m.words.size()) {
      warn(where + f.wrong + " is not a misspelling of " + c.options.source + "; passed over");
      continue;
    }
    bool same = decided_at[k] == 0 || (d.replacement[k] == f.right && d.kept[k] == f.right.empty());
    if (!same)
      end_in_trouble(where + f.wrong + " is already decided otherwise on line " +
                     std::to_string(decided_at[k]));
    decided_at[k] = f.line;
    d.replacement[k] = f.right;
    d.kept[k] = f.right.empty();
  }
  return d;
}

// What a fix list leaves of the misspellings.
struct FixOutcome {
  std::size_t replaced = 0;                  // occurrences
  std::vector<std::uint32_t> replaced_words;  // with an occurrence replaced
  std::vector<std::string> kept;   // for the list, in its order
  std::vector<std::string> unlisted;  // still in the document: in no line of the fix list
};

FixOutcome fix_outcome(const Misspellings& m, const Decisions& d) {
  FixOutcome f;
  std::vector<bool> replacing(m.words.size(), false);
  std::vector<bool> standing(m.words.size(), false);
  for (const Occurrence& o : m.occurrences) {
    if (d.replacement[o.word].empty()) {
      standing[o.word] = true;
    } else {
      ++f.replaced;
      replacing[o.word] = true;
    }
  }
  for (std::size_t k = 0; k < m.words.size(); ++k) {
    if (replacing[k]) f.replaced_words.push_back(std::uint32_t(k));
    if (d.kept[k]) f.kept.push_back(m.words[k]);
    else if (standing[k]) f.unlisted.push_back(m.words[k]);
  }
  return f;
}

// The warnings for the fix list's replacements that replace something, in
// the list's order.
std::vector<std::string> fix_list_warnings(const DocumentCheck& c, const Decisions& d,
                                           const FixOutcome& f) {
  std::vector<std::uint32_t> words = f.replaced_words;
  std::sort(words.begin(), words.end(),
            [&](std::uint32_t a, std::uint32_t b) { return d.line[a] < d.line[b]; });
  std::vector<std::string> replacements, where;
  for (std::uint32_t k : words) {
    replacements.push_back(d.replacement[k]);
    where.push_back(c.options.fixes + ":" + std::to_string(d.line[k]));
  }
  std::vector<std::string> warnings;
  end_if_trouble(replacements_not_held(c, replacements, where, warnings));
  return warnings;
}

}  // namespace

namespace {

// What the fix list leaves undecided, named on standard error; true when
// nothing is left.
bool say_what_is_left(const DocumentCheck& c, const FixOutcome& f,
                      const std::vector<std::string>& warnings) {
  for (const std::string& w : warnings) warn(w);
  if (!f.unlisted.empty())
    warn(c.options.source + ": not in " + c.options.fixes + ": " + listed(f.unlisted));
  return f.unlisted.empty() && warnings.empty();
}

// Standard input corrected: the text goes to standard output, where a
// pipe takes it, and no list is written, since there is no document name
// to name one after.
int fix_standard_input(DocumentCheck& c, const Decisions& d, const FixOutcome& f,
                       const std::vector<std::string>& warnings) {
  print(f.replaced > 0 ? apply_replacements(c.source.bytes, c.misspellings, d) : c.source.bytes);
  flush_standard_output();
  return say_what_is_left(c, f, warnings) ? kExitClean : kExitSome;
}

}  // namespace

int apply_fix_list(DocumentCheck& c) {
  const Misspellings& m = c.misspellings;
  if (!c.standard_input) end_if_trouble(list_over_an_input(c));
  Decisions d = take_decisions(c);
  FixOutcome f = fix_outcome(m, d);
  std::vector<std::string> warnings = fix_list_warnings(c, d, f);
  if (c.standard_input) return fix_standard_input(c, d, f, warnings);
  if (f.replaced > 0) end_if_trouble(rewrite_document(c, apply_replacements(c.source.bytes, m, d)));
  std::string list;
  end_if_trouble(rewrite_list(c, f.kept, list));
  std::size_t words = f.replaced_words.size();
  print(shown(c.options.source) + ": replaced " + std::to_string(f.replaced) + " occurrence" +
        (f.replaced == 1 ? "" : "s") + " of " + std::to_string(words) + " word" +
        (words == 1 ? "" : "s") + "\n");
  print(shown(list) + ": " + std::to_string(f.kept.size()) + " word" +
        (f.kept.size() == 1 ? "" : "s") + " kept\n");
  flush_standard_output();  // the summary before what it leaves to be said
  return say_what_is_left(c, f, warnings) ? kExitClean : kExitSome;
}

}  // namespace misfix
