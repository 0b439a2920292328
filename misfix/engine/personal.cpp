#include "misfix/engine/personal.h"

#include <algorithm>
#include <string_view>

#include "common/byteorder.h"
#include "common/platform.h"
#include "common/replace.h"
#include "common/runtime.h"
#include "common/xdg.h"
#include "misfix/engine/corrections.h"
#include "misfix/engine/files.h"
#include "misfix/engine/messages.h"
#include "tool/messages.h"
#include "unicode/words.h"

namespace misfix {

using namespace telvarn;

namespace {

constexpr std::string_view kPersonalDirectory = "telvarn";
constexpr std::string_view kPersonalName = "PERSONAL.LIS";

// The dictionary as it is now: its words, and the state and bytes that
// tell whether it changed before the rewrite.  A dictionary caught in the
// middle of an update is refused as every word list is.  False, with
// `a.trouble` said, when it is there and cannot be read.
bool read_personal(const std::string& path, ReadFile& file, std::vector<std::string>& words,
                   bool* existed, Addition& a) {
  *existed = false;
  std::string bytes;
  int e = read_host_list(path, bytes);
  if (e == kErrFileNotFound) return true;
  if (e == kErrListCutShort) {
    a.trouble = path + ": an update of it was interrupted; run dictupdate to finish or undo it";
    return false;
  }
  if (e == 0) e = read_whole_file(path, file);
  if (e != 0) {
    a.trouble = failure_text(path, e) + "; the personal dictionary is as it was";
    a.error = e;
    return false;
  }
  words = list_words(file.bytes);
  *existed = true;
  return true;
}

}  // namespace

std::string personal_dictionary_path(const std::vector<std::string>& environment) {
  std::string data = xdg_data_home(environment);
  if (data.empty()) return {};
  return data + "/" + std::string(kPersonalDirectory) + "/" + std::string(kPersonalName);
}

Addition add_to_personal(const std::string& path, const std::vector<std::string>& words) {
  Addition a;
  if (int e = xdg_make_directories(plat_directory_of(path))) {
    a.trouble = failure_text(plat_directory_of(path), e) + "; nothing added";
    a.error = e;
    return a;
  }
  ReadFile old;
  std::vector<std::string> all;
  bool existed = false;
  if (!read_personal(path, old, all, &existed, a)) return a;
  std::size_t before = all.size();
  auto by_bytes = [](const std::string& x, const std::string& y) { return less_bytes(x, y); };
  std::sort(all.begin(), all.end(), by_bytes);
  all.erase(std::unique(all.begin(), all.end()), all.end());
  std::size_t had = all.size();
  all.insert(all.end(), words.begin(), words.end());
  std::sort(all.begin(), all.end(), by_bytes);
  all.erase(std::unique(all.begin(), all.end()), all.end());
  std::size_t added = all.size() - had;
  if (added == 0 && existed && had == before) return a;  // nothing to write
  AsRead as_read{old.state, old.bytes};
  Replacement r = replace_file(existed ? old.path : path, word_list_bytes(all), tool_name(),
                               existed ? &as_read : nullptr);
  a.trouble = not_in_place(r, path, "the personal dictionary is as it was");
  a.error = r.error;
  if (a.trouble.empty()) a.added = added;
  return a;
}

std::size_t add_to_personal_dictionary(const std::string& path,
                                       const std::vector<std::string>& words) {
  Addition a = add_to_personal(path, words);
  if (!a.trouble.empty()) end_in_trouble(a.trouble, a.error);
  return a.added;
}

int add_words_named(const std::vector<std::string>& words) {
  std::string path = personal_dictionary_path(environment_strings());
  if (path.empty()) end_in_trouble("no home directory to keep the personal dictionary in");
  std::vector<std::string> entries;
  for (const std::string& w : words) {
    if (!is_one_word(w)) end_in_trouble("'" + w + "' is not a word; nothing added");
    entries.push_back(folded(w));
  }
  std::size_t added = add_to_personal_dictionary(path, entries);
  print(shown(path) + ": " + std::to_string(added) + (added == 1 ? " word" : " words") +
        " added\n");
  return kExitClean;
}

}  // namespace misfix
