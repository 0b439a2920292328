/*
 * Decides whether a run is an interactive review, runs that review for one document and carries
 * out what was chosen. review_at_terminal turns away what it cannot review, packs the
 * DocumentCheck into a ReviewInput and hands over to review(). Only a kSave end reaches
 * save_review, which rewrites the document, then the misspelling list, and last adds words to the
 * personal dictionary. The ReviewState filled by review() is the one thing passed from the
 * choosing to the writing.
 */
#include "misfix/review/review.h"

#include <algorithm>
#include <string>
#include <vector>

#include "common/platform.h"
#include "common/runtime.h"
#include "misfix/engine/display.h"
#include "misfix/engine/messages.h"
#include "misfix/engine/personal.h"
#include "misfix/engine/save.h"
#include "misfix/review/screen.h"
#include "misfix/review/session.h"
#include "tool/messages.h"

namespace misfix {

using namespace telvarn;

bool review_wanted(const Options& options) {
  if (options.run_given) return false;
  if (!plat_is_terminal(kStdInHandle) || !plat_is_terminal(kStdOutHandle)) {
    warn("not at a terminal: listing the misspellings as -l does");
    return false;
  }
  // Reached only when standard input is a terminal, so this catches a document that would be typed
  // there: one handle cannot deliver both the text and the keys.
  if (std::find(options.sources.begin(), options.sources.end(), kStandardInput) !=
      options.sources.end()) {
    warn("standard input is a document, not the keys: listing the misspellings as -l does");
    return false;
  }
  return true;
}

namespace {

// The pointers lead into `c` and its session and nothing is copied behind them, so `c` must stay
// in place until review() returns.
ReviewInput review_input(const DocumentCheck& c) {
  ReviewInput in;
  in.name = c.options.source;
  in.document = &c.source.bytes;
  in.misspellings = &c.misspellings;
  in.lexicon = c.options.suggestions > 0 ? &c.session->lexicon : nullptr;
  in.suggestions = c.options.suggestions;
  in.dictionary = c.session->lists.dictionary.get();
  in.alternate = further_lists(c.session->lists);
  in.utf8 = utf8_locale(environment_strings());
  in.personal = has_personal(*c.session);
  return in;
}

// The replacements chosen, each once, checked as a fix list's are.
std::vector<std::string> chosen_replacements_not_held(const DocumentCheck& c,
                                                      const ReviewState& s) {
  // An empty entry is an occurrence not replaced. {"", "the", "", "the", "form"} gives {"the",
  // "form"}, in order of first use.
  std::vector<std::string> chosen;
  for (const std::string& text : s.replacement)
    if (!text.empty() && std::find(chosen.begin(), chosen.end(), text) == chosen.end())
      chosen.push_back(text);
  std::vector<std::string> warnings;
  end_if_trouble(replacements_not_held(
      c, chosen, std::vector<std::string>(chosen.size(), c.options.source), warnings));
  return warnings;
}

// The words added at the review go into the personal dictionary, and the
// documents still to come are checked with them.  A word no list line may
// hold (word_refused) is said and left out; false then.
bool save_added_words(DocumentCheck& c, const ReviewState& s) {
  std::vector<std::string> added;
  std::vector<std::string> refused;
  // The refusal is tested before the move, while `w` still holds its text.
  for (std::string& w : added_words(c.misspellings, s)) {
    if (std::string why = word_refused(w); !why.empty()) refused.push_back(why + "; not added");
    else added.push_back(std::move(w));
  }
  if (!added.empty()) {
    const std::string& path = c.session->lists.personal_path;
    Addition a = add_to_personal(*c.session, added);
    if (!a.trouble.empty()) end_in_trouble(a.trouble, a.error);
    print(shown(path) + ": " + plural(a.added, "word", "words") + " added\n");
  }
  if (refused.empty()) return true;
  flush_standard_output();  // what was done, before what was not
  for (const std::string& why : refused) warn(why);
  return false;
}

// The choices written, as --fix writes a fix list's, and what they did
// said; returns the exit status.
int save_review(DocumentCheck& c, const ReviewState& s) {
  const Misspellings& m = c.misspellings;
  ReviewCounts counts = count_outcome(m, s);
  // Checked before anything is written, so trouble here ends the run with the document as it was;
  // the warnings themselves wait until the results are printed.
  std::vector<std::string> warnings = chosen_replacements_not_held(c, s);
  if (counts.replaced > 0)
    end_if_trouble(rewrite_document(c, corrected_document(c.source.bytes, m, s)));
  std::vector<std::string> kept = kept_words(m, s);
  std::string written_list;
  // Unlike the document, the list is rewritten even when nothing was replaced or kept, since words
  // left or replaced have to drop out of it.
  end_if_trouble(rewrite_list(c, kept, written_list));
  std::string list = shown(written_list);
  print(shown(c.options.source) + ": replaced " +
        plural(counts.replaced, "occurrence", "occurrences") + ", left " +
        std::to_string(counts.left) + "\n");
  std::string names;
  // The closing parenthesis comes with the print below: "a" and "b" give " (a, b" here, and no
  // kept word gives no parentheses at all.
  for (const std::string& w : kept) names += (names.empty() ? " (" : ", ") + w;
  print(list + ": " + plural(kept.size(), "word", "words") + " kept" +
        (names.empty() ? "" : names + ")") + ", ready for dictupdate\n");
  bool all_added = save_added_words(c, s);
  flush_standard_output();
  for (const std::string& w : warnings) warn(w);
  if (!all_added) return kExitTrouble;
  // A single replacement the dictionaries lack is enough for kExitSome, even with 0 occurrences
  // left.
  return counts.left == 0 && warnings.empty() ? kExitClean : kExitSome;
}

}  // namespace

int review_at_terminal(DocumentCheck& c, bool* quit) {
  std::string name = shown(c.options.source);
  // Tested before the file's kind, so a document without misspellings is kExitClean even when it
  // is not a regular file.
  if (c.misspellings.occurrences.empty()) {
    print(name + ": no misspellings\n");
    return kExitClean;
  }
  if (!c.source.state.regular) {
    warn(c.options.source + ": not a regular file");
    return kExitTrouble;
  }
  end_if_trouble(list_over_an_input(c));  // before the user makes a single choice
  // Comes before review_input, which takes the lexicon's address under the same condition and
  // passes null otherwise.
  if (c.options.suggestions > 0) session_lexicon(*c.session);
  ReviewInput in = review_input(c);
  ReviewState s;
  ReviewEnd end = review(in, s);
  if (end == ReviewEnd::kInterrupted) {
    warn(name + ": interrupted; nothing written");
    plat_exit(kExitInterrupted);
  }
  if (end == ReviewEnd::kQuit) {
    *quit = true;
    print(name + ": nothing written\n");
    return kExitSome;
  }
  return save_review(c, s);
}

}  // namespace misfix
