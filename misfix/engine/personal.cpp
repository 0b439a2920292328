#include "misfix/engine/personal.h"

#include <algorithm>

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
// Another program's change between the read and the rename sends the add
// back to read it again, this many times in all, before it gives up.
constexpr int kAddsTried = 4;

// The dictionary as it is now: its words, and the state and bytes that
// tell whether it changed before the rewrite.  A dictionary caught in the
// middle of an update is refused as every word list is.  False, with
// `a.trouble` said, when it is there and cannot be read.
bool read_personal(const std::string& path, ReadFile& file, std::vector<std::string>& words,
                   bool* existed, bool* words_after_end, Addition& a) {
  *existed = false;
  *words_after_end = false;
  std::string bytes;
  int e = read_host_list(path, bytes);
  if (e == kErrFileNotFound) return true;
  if (e == 0) e = read_whole_file(path, file);
  if (e != 0) {
    a.trouble = list_failure_text(path, e) + "; the personal dictionary is as it was";
    a.error = e;
    return false;
  }
  PersonalWords read = personal_words(file.bytes);
  if (read.foreign > 0) {
    a.trouble = path + ": after its end (a Ctrl-Z) it holds " +
                (read.foreign == 1 ? std::string("a line") : std::to_string(read.foreign) + " lines") +
                " that no word list may hold; the personal dictionary is as it was";
    return false;
  }
  *words_after_end = read.words.size() > list_words(list_text(file.bytes)).size();
  words = std::move(read.words);
  *existed = true;
  return true;
}

// One read, merge and replace, under the lock.  False when the dictionary
// changed since it was read, for the caller to try again.
bool merge_once(const PersonalPlace& place, const std::vector<std::string>& words, Addition& a) {
  const std::string& path = place.path;
  ReadFile old;
  std::vector<std::string> all;
  bool existed = false;
  bool words_after_end = false;
  if (!read_personal(path, old, all, &existed, &words_after_end, a)) return true;
  std::size_t before = all.size();
  auto by_bytes = [](const std::string& x, const std::string& y) { return less_bytes(x, y); };
  std::sort(all.begin(), all.end(), by_bytes);
  all.erase(std::unique(all.begin(), all.end()), all.end());
  std::size_t had = all.size();
  all.insert(all.end(), words.begin(), words.end());
  std::sort(all.begin(), all.end(), by_bytes);
  all.erase(std::unique(all.begin(), all.end()), all.end());
  std::size_t added = all.size() - had;
  if (added == 0 && existed && had == before && !words_after_end) return true;  // nothing to write
  AsRead as_read{old.state, old.bytes};
  std::string bytes = word_list_bytes(all);
  Replacement r = place.private_file
                      ? replace_private_file(path, bytes, tool_name(), existed ? &as_read : nullptr)
                      : replace_file(existed ? old.path : path, bytes, tool_name(),
                                     existed ? &as_read : nullptr);
  if (r.outcome == Replaced::kChanged) return false;
  a.trouble = not_in_place(r, path, "the personal dictionary is as it was");
  a.error = r.error;
  if (a.trouble.empty()) a.added = added;
  return true;
}

}  // namespace

std::string word_refused(std::string_view word) {
  // A message names no more of a long non-word than a person reads.
  constexpr std::size_t kLongestNamed = 64;
  if (!is_one_word(word))
    return "'" +
           (word.size() > kLongestNamed ? std::string(word.substr(0, kLongestNamed)) + "..."
                                        : std::string(word)) +
           "' is not a word";
  if (std::size_t n = folded(word).size(); n > kLongestStoredWord)
    return "a word of " + std::to_string(n) + " bytes is longer than a list line holds (" +
           std::to_string(kLongestStoredWord) + ")";
  return {};
}

std::string personal_dictionary_path(const std::vector<std::string>& environment) {
  std::string data = xdg_data_home(environment);
  if (data.empty()) return {};
  return data + "/" + std::string(kPersonalDirectory) + "/" + std::string(kPersonalName);
}

PersonalWords personal_words(std::string_view bytes) {
  PersonalWords read;
  std::string_view head = list_text(bytes);
  read.words = list_words(head);
  std::string_view rest = bytes.substr(head.size());
  while (!rest.empty()) {
    std::size_t end = rest.find_first_of(std::string_view("\n\r\x1a", 3));
    std::string_view line = rest.substr(0, end);
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    if (line.empty()) continue;
    if (word_refused(line).empty())
      read.words.push_back(folded(line));
    else
      ++read.foreign;
  }
  return read;
}

Addition add_to_personal(const PersonalPlace& place, const std::vector<std::string>& words) {
  Addition a;
  for (const std::string& w : words)
    if (std::string why = word_refused(w); !why.empty()) {
      a.trouble = why + "; nothing added";
      a.word_refused = true;
      return a;
    }
  std::string directory = plat_directory_of(place.path);
  std::string refusal;
  int e = place.private_file ? xdg_make_private_directory(directory, &refusal)
                             : xdg_make_directories(directory);
  Handle lock = kNoHandle;
  if (e == 0) e = plat_lock_directory(directory, &lock);
  if (e != 0) {
    a.trouble = refusal.empty() ? failure_text(directory, e) + "; nothing added"
                                : refusal + "; nothing added";
    a.error = e;
    return a;
  }
  bool done = false;
  for (int tries = 0; !done && tries < kAddsTried; ++tries) done = merge_once(place, words, a);
  if (!done) {
    a.trouble = place.path + " changed since it was read; nothing written";
    a.error = 0;
  }
  // A directory opened for its lock alone: its close has nothing to lose,
  // and the words are in (or not) whatever it returns.
  (void)plat_close(lock);
  return a;
}

}  // namespace misfix
