/*
 * Adds command-line words to the personal dictionary: it finds the path, checks and folds each
 * word, then hands them all over in one call.
 */
#include "misfix/command_line/add.h"

#include "common/runtime.h"
#include "misfix/engine/messages.h"
#include "misfix/engine/personal.h"
#include "tool/messages.h"
#include "unicode/words.h"

namespace misfix {

using namespace telvarn;

int add_words_named(const std::vector<std::string>& words) {
  std::string path = personal_dictionary_path(environment_strings());
  if (path.empty()) end_in_trouble("no home directory to keep the personal dictionary in");
  std::vector<std::string> entries;
  // Nothing is handed over until every word has passed, so one refusal adds none.
  for (const std::string& w : words) {
    if (std::string why = word_refused(w); !why.empty()) end_in_trouble(why + "; nothing added");
    entries.push_back(folded(w));
  }
  Addition a = add_to_personal({path, true}, entries);
  if (!a.trouble.empty()) end_in_trouble(a.trouble, a.error);
  // A count of 0 still succeeds, printed as "0 words added".
  print(shown(path) + ": " + std::to_string(a.added) + (a.added == 1 ? " word" : " words") +
        " added\n");
  return kExitClean;
}

}  // namespace misfix
