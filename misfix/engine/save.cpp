/*
 * Checks and writes the results of a correction run, giving each outcome back as a Trouble that is
 * empty on success. The first two functions write no file, so a caller can run them while
 * everything can still be refused. The two rewrites each replace one file and know nothing of each
 * other: trouble with the second does not undo the first. The list's name is derived from the
 * document's name in both the check and the rewrite, so the path checked is the path written.
 */
#include "misfix/engine/save.h"

#include <string_view>

#include "common/platform.h"
#include "common/replace.h"
#include "misfix/engine/corrections.h"
#include "misfix/engine/messages.h"
#include "spelling/listname.h"
#include "tool/messages.h"

namespace misfix {

using namespace telvarn;

namespace {

// The trouble of a rewrite of `name` that did not put its new bytes in
// place for good; `kept` says what is left as it was.
Trouble unless_in_place(const Replacement& w, const std::string& name, std::string_view kept) {
  // An empty text from not_in_place counts as success, and w.error is then dropped.
  std::string trouble = not_in_place(w, name, kept);
  if (trouble.empty()) return {};
  return {trouble, w.error};
}

}  // namespace

Trouble list_over_an_input(const DocumentCheck& c) {
  Name name = misspelling_list_name(c.options.source);
  std::string list;
  if (plat_real_path(plat_host_path(name.view()), &list) != 0) return {};  // a new file
  std::vector<std::string> inputs = {c.options.source, c.options.fixes, c.session->lists.dictionary_path};
  inputs.insert(inputs.end(), c.session->lists.further_paths.begin(), c.session->lists.further_paths.end());
  // Both sides go through plat_real_path, so names spelt differently can still match. An input
  // that does not resolve is passed over.
  for (const std::string& input : inputs) {
    std::string resolved;
    if (plat_real_path(input, &resolved) == 0 && resolved == list)
      return {std::string(name.view()) + ": the misspelling list would be " + input +
                  "; nothing written",
              0};
  }
  return {};
}

Trouble replacements_not_held(const DocumentCheck& c, const std::vector<std::string>& replacements,
                              const std::vector<std::string>& where,
                              std::vector<std::string>& warnings) {
  std::vector<std::vector<std::string>> not_held;
  const WordLists& lists = c.session->lists;
  int e = words_not_held(replacements, *lists.dictionary, further_lists(lists), not_held);
  if (e != 0) return {plat_failure_text(e), e};
  // Cleared only once the lookup has succeeded: on an error the caller's warnings stay as they
  // were.
  warnings.clear();
  for (std::size_t i = 0; i < replacements.size(); ++i) {
    const std::vector<std::string>& words = not_held[i];
    if (words.empty()) continue;
    // Lengths decide whether the missing word is the whole replacement: "teh" missing from "teh"
    // is 3 against 3, so no parentheses; "teh" missing from "teh cat" is 3 against 7, so " (teh)"
    // is added.
    bool itself = words.size() == 1 && words[0].size() == replacements[i].size();
    warnings.push_back(where[i] + ": " + replacements[i] + " is not in the dictionaries" +
                       (itself ? "" : " (" + listed(words) + ")") + "; replaced all the same");
  }
  return {};
}

Trouble rewrite_document(const DocumentCheck& c, const std::string& corrected) {
  // The state and bytes from the first reading let replace_file notice a later change;
  // rewrite_list passes null instead.
  AsRead as_read{c.source.state, c.source.bytes};
  return unless_in_place(replace_file(c.source.path, corrected, tool_name(), &as_read),
                         c.options.source, "the document is as it was");
}

Trouble rewrite_list(const DocumentCheck& c, const std::vector<std::string>& kept,
                     std::string& name) {
  Name list_name = misspelling_list_name(c.options.source);
  // Set before anything can fail, so the caller has the name even with trouble.
  name = std::string(list_name.view());
  std::string path = plat_host_path(list_name.view());
  // An old list gives what it had to the new one; one that is there but
  // cannot be read is trouble, not a list to make anew.
  ReadFile old;
  int e = read_whole_file(path, old);
  if (e != 0 && e != kErrFileNotFound)
    return {failure_text(name, e) + "; the list is as it was", e};
  return unless_in_place(replace_file(path, word_list_bytes(kept), tool_name(), nullptr), name,
                         "the list is as it was");
}

std::string listed(const std::vector<std::string>& words) {
  std::string names;
  for (const std::string& w : words) names += (names.empty() ? "" : ", ") + w;
  return names;
}

}  // namespace misfix
