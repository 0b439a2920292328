#include "misfix/engine/check.h"

#include <algorithm>
#include <string_view>

#include "common/byteorder.h"
#include "common/checksum.h"
#include "common/names.h"
#include "common/platform.h"
#include "common/runtime.h"
#include "common/textfile.h"
#include "common/xdg.h"
#include "misfix/engine/corrections.h"
#include "misfix/engine/messages.h"
#include "misfix/engine/personal.h"
#include "misfix/suggest/index.h"
#include "spelling/dictsearch.h"
#include "tool/messages.h"
#include "unicode/words.h"

namespace misfix {

using namespace telvarn;

namespace {

// The data beside the default dictionary: how common each word is.
constexpr std::string_view kRarityName = "TELVARN.FRQ";

// The document, from its file or from standard input.  False, said, when it
// cannot be read or cannot be what the run asks of it.
bool read_source(DocumentCheck& c) {
  const std::string& name = c.options.source;
  c.standard_input = name == kStandardInput;
  bool refused = false;
  int e = c.standard_input ? read_standard_input(c.source) : read_document(name, c.source, &refused);
  if (e == kErrInterrupted) end_in_trouble("", e);
  if (e != 0) {
    warn(failure_text(name, e));
    return false;
  }
  if (refused) {
    warn(name + ": not a regular file");
    return false;
  }
  if (c.options.run == RunKind::kFix && !c.standard_input && !c.source.state.regular) {
    warn(name + ": not a regular file");
    return false;
  }
  return true;
}

// The merged further lists: every word once, in byte order, as the suite's
// list format writes them.
void merge_further(WordLists& lists, std::vector<std::string> words) {
  std::sort(words.begin(), words.end(),
            [](const std::string& a, const std::string& b) { return less_bytes(a, b); });
  words.erase(std::unique(words.begin(), words.end()), words.end());
  lists.further = word_list_bytes(words);
  lists.further_in_use = true;
}

ListTrouble list_trouble(const std::string& name, int error) {
  if (error == kErrInterrupted) return {name, {}, error};
  return {name, list_failure_text(name, error), error};
}

// The personal dictionary, when there is one, and each -p list.
ListTrouble read_further_lists(const Options& options, WordLists& lists) {
  std::vector<std::string> words;
  if (!options.no_personal) {
    lists.personal_private = options.personal_file.empty();
    lists.personal_path = options.personal_file.empty()
                              ? personal_dictionary_path(environment_strings())
                              : options.personal_file;
    std::string bytes;
    int e = lists.personal_path.empty() ? kErrFileNotFound
                                        : read_host_list(lists.personal_path, bytes);
    if (e == 0) {
      words = personal_words(bytes).words;
      lists.further_paths.push_back(lists.personal_path);
    } else if (e != kErrFileNotFound && e != kErrPathNotFound) {
      return list_trouble(lists.personal_path, e);
    }
  }
  for (const std::string& name : options.personal) {
    std::string bytes;
    int e = read_text_file(name, bytes);
    if ((e == kErrFileNotFound || e == kErrPathNotFound) && options.absent_lists_empty) continue;
    if (e != 0) return list_trouble(name, e);
    for (std::string& w : list_words(bytes)) words.push_back(std::move(w));
    lists.further_paths.push_back(plat_host_path(name));
  }
  if (!lists.further_paths.empty()) merge_further(lists, std::move(words));
  return {};
}

// The named dictionary, or the checker's search: "TELVARN.LIS" here, then
// along PATH, then the dictionary that came with the program (beside it, or
// in ../share/telvarn from its directory).  The search's dictionary may have
// its rarity data beside it.
ListTrouble read_dictionary(const Options& options, WordLists& lists) {
  if (options.dictionary_given) {
    if (int e = read_text_file(options.dictionary, lists.dictionary))
      return list_trouble(options.dictionary, e);
    lists.dictionary_path = plat_host_path(options.dictionary);
    return {};
  }
  static unsigned char buffer[kDictionaryBufferSize];
  TextFile f;
  if (int e = dictionary_search(f, buffer, environment_strings());
      e != 0 && program_dictionary_search(f, buffer, plat_program_directory()) != 0) {
    if (e == kErrInterrupted) return {{}, {}, e};
    return {{},
            std::string("cannot find ") + std::string(kDictionaryName) +
                " in the current directory, along PATH or beside the program",
            e};
  }
  lists.dictionary_path = plat_host_path(f.name);
  if (int e = read_rest(f, lists.dictionary)) return list_trouble(lists.dictionary_path, e);
  return {};
}

// The rarity data that serves the dictionary: the file beside it, or else
// the one installed with the program, whose words are those of the default
// dictionary; empty when there is none.
std::string find_rarity_data(const std::string& dictionary_path) {
  std::vector<std::string> places = {plat_directory_of(dictionary_path) + "/" +
                                     std::string(kRarityName)};
  for (const std::string& installed : program_dictionary_paths(plat_program_directory()))
    places.push_back(plat_directory_of(installed) + "/" + std::string(kRarityName));
  for (const std::string& place : places) {
    FileState state;
    if (plat_path_state(place, &state) == 0 && state.regular) return place;
  }
  return {};
}

// What an index must have been built from to serve this run: the
// dictionary's bytes as read, and the rarity data's bytes as they are now.
// Contents, not names or times, which a file system may keep through an
// edit: a cached answer is always the answer the same files give without
// the cache.  Data that cannot be read serves as none, and the key says so.
IndexKey index_key(const std::string& dictionary, const std::string& data_path) {
  IndexKey key;
  key.words_checksum =
      index_checksum(reinterpret_cast<const unsigned char*>(dictionary.data()), dictionary.size());
  key.words_size = dictionary.size();
  if (!data_path.empty() && !rarity_key_of_file(data_path, &key.data_key)) key.data_key = 0;
  return key;
}

// The document as its words are looked for: its prose as it stands, every
// other byte a blank but the line ends, so that lines, columns and offsets
// stay the document's.  --mode names the mode, or the file's name does.
std::string prose_of(const DocumentCheck& c) {
  markup::Mode mode = c.options.markup ? *c.options.markup
                      : c.standard_input ? markup::Mode::kText
                                         : markup::mode_for_name(c.options.source);
  return markup::mask_skipped(c.source.bytes, markup::prose_ranges(c.source.bytes, mode));
}

void look_up_words(DocumentCheck& c) {
  const WordLists& lists = *c.lists;
  find_misspellings(prose_of(c), lists.dictionary,
                    lists.further_in_use ? &lists.further : nullptr, c.misspellings);
}

}  // namespace

ListTrouble read_word_lists(const Options& options, WordLists& lists) {
  if (lists.read) return lists.trouble;
  lists.read = true;
  lists.trouble = read_further_lists(options, lists);
  if (!any_trouble(lists.trouble)) lists.trouble = read_dictionary(options, lists);
  return lists.trouble;
}

bool check_document(const Options& options, WordLists& lists, DocumentCheck& c) {
  c.options = options;
  c.lists = &lists;
  if (!read_source(c)) return false;
  if (any_trouble(read_word_lists(options, lists))) return false;
  look_up_words(c);
  return true;
}

void check_text(const Options& options, WordLists& lists, std::string bytes, DocumentCheck& c) {
  c.options = options;
  c.lists = &lists;
  c.source = ReadFile{};
  c.source.bytes = std::move(bytes);
  c.standard_input = false;
  c.misspellings = Misspellings{};
  if (any_trouble(read_word_lists(options, lists))) return;
  look_up_words(c);
}

void build_lexicon(DocumentCheck& c) {
  WordLists& lists = *c.lists;
  if (lists.lexicon_built) return;
  lists.lexicon_built = true;
  const std::string data = find_rarity_data(lists.dictionary_path);
  IndexKey key = index_key(lists.dictionary, data);
  std::string index = index_path(xdg_cache_home(environment_strings()), lists.dictionary_path);
  if (!load_index(lists.lexicon, index, key)) {
    add_word_list(lists.lexicon, lists.dictionary);
    finish_lexicon(lists.lexicon);
    // The key is taken again from the bytes the lexicon is built from, which
    // an edit since may have changed: the index says what it holds.
    ReadFile bytes;
    key.data_key = 0;
    if (!data.empty() && read_whole_file(data, bytes) == 0) {
      add_rarity(lists.lexicon, bytes.bytes);
      key.data_key = rarity_key(bytes.bytes);
    }
    std::string refusal;
    if (!keep_index(lists.lexicon, index, key, &refusal) && !refusal.empty())
      warn(refusal + "; the suggestion index is not kept");
  }
  if (lists.further_in_use) add_further_words(lists.lexicon, lists.further);
}

void learn_words(WordLists& lists, const std::vector<std::string>& words) {
  if (words.empty()) return;
  std::vector<std::string> all = list_words(lists.further);
  all.insert(all.end(), words.begin(), words.end());
  merge_further(lists, std::move(all));
}

}  // namespace misfix
