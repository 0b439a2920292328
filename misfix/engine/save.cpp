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

void refuse_list_over_an_input(const DocumentCheck& c) {
  Name name = misspelling_list_name(c.options.source);
  std::string list;
  if (plat_real_path(plat_host_path(name.view()), &list) != 0) return;  // a new file
  std::vector<std::string> inputs = {c.options.source, c.options.fixes, c.session->lists.dictionary_path};
  inputs.insert(inputs.end(), c.session->lists.further_paths.begin(), c.session->lists.further_paths.end());
  for (const std::string& input : inputs) {
    std::string resolved;
    if (plat_real_path(input, &resolved) == 0 && resolved == list)
      end_in_trouble(std::string(name.view()) + ": the misspelling list would be " + input +
                     "; nothing written");
  }
}

std::vector<std::string> replacements_not_held(const DocumentCheck& c,
                                               const std::vector<std::string>& replacements,
                                               const std::vector<std::string>& where) {
  std::vector<std::vector<std::string>> not_held;
  const WordLists& lists = c.session->lists;
  int e = words_not_held(replacements, *lists.dictionary, further_lists(lists), not_held);
  if (e != 0) end_in_trouble(plat_failure_text(e), e);
  std::vector<std::string> warnings;
  for (std::size_t i = 0; i < replacements.size(); ++i) {
    const std::vector<std::string>& words = not_held[i];
    if (words.empty()) continue;
    bool itself = words.size() == 1 && words[0].size() == replacements[i].size();
    warnings.push_back(where[i] + ": " + replacements[i] + " is not in the dictionaries" +
                       (itself ? "" : " (" + listed(words) + ")") + "; replaced all the same");
  }
  return warnings;
}

void rewrite_document(const DocumentCheck& c, const std::string& corrected) {
  AsRead as_read{c.source.state, c.source.bytes};
  end_unless_in_place(replace_file(c.source.path, corrected, tool_name(), &as_read),
                      c.options.source, "the document is as it was");
}

std::string rewrite_list(const DocumentCheck& c, const std::vector<std::string>& kept) {
  Name name = misspelling_list_name(c.options.source);
  std::string path = plat_host_path(name.view());
  // An old list gives what it had to the new one; one that is there but
  // cannot be read is trouble, not a list to make anew.
  ReadFile old;
  int e = read_whole_file(path, old);
  if (e != 0 && e != kErrFileNotFound)
    end_in_trouble(failure_text(std::string(name.view()), e) + "; the list is as it was", e);
  end_unless_in_place(replace_file(path, word_list_bytes(kept), tool_name(), nullptr),
                      std::string(name.view()), "the list is as it was");
  return std::string(name.view());
}

void end_unless_in_place(const Replacement& w, const std::string& name, std::string_view kept) {
  std::string trouble = not_in_place(w, name, kept);
  if (!trouble.empty()) end_in_trouble(trouble, w.error);
}

std::string listed(const std::vector<std::string>& words) {
  std::string names;
  for (const std::string& w : words) names += (names.empty() ? "" : ", ") + w;
  return names;
}

}  // namespace misfix
