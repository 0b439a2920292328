#include "misfix/engine/session.h"

#include <algorithm>
#include <string_view>

#include "common/byteorder.h"
#include "common/names.h"
#include "common/platform.h"
#include "common/textfile.h"
#include "common/xdg.h"
#include "misfix/engine/corrections.h"
#include "misfix/engine/files.h"
#include "misfix/engine/messages.h"
#include "misfix/suggest/index.h"
#include "spelling/dictsearch.h"
#include "tool/messages.h"
#include "unicode/words.h"

namespace misfix {

using namespace telvarn;

namespace {

// The data beside the default dictionary: how common each word is.
constexpr std::string_view kRarityName = "TELVARN.FRQ";

// The merged further lists: every word once, in byte order, as the suite's
// list format writes them.
void merge_further(WordLists& lists, std::vector<std::string> words) {
  std::sort(words.begin(), words.end(),
            [](const std::string& a, const std::string& b) { return less_bytes(a, b); });
  words.erase(std::unique(words.begin(), words.end()), words.end());
  lists.further.emplace(word_list_bytes(words));
}

ListTrouble list_trouble(const std::string& name, int error) {
  if (error == kErrInterrupted) return {name, {}, error};
  return {name, list_failure_text(name, error), error};
}

// The personal dictionary, when there is one, and each further list.
ListTrouble read_further_lists(const SessionSettings& settings, WordLists& lists) {
  std::vector<std::string> words;
  if (!settings.no_personal) {
    lists.personal_private = settings.personal_file.empty();
    lists.personal_path = settings.personal_file.empty()
                              ? personal_dictionary_path(environment_strings())
                              : settings.personal_file;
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
  for (const std::string& name : settings.word_lists) {
    std::string bytes;
    int e = read_text_file(name, bytes);
    if ((e == kErrFileNotFound || e == kErrPathNotFound) && settings.absent_lists_empty) continue;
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
ListTrouble read_dictionary(const SessionSettings& settings, WordLists& lists) {
  std::string bytes;
  if (!settings.dictionary.empty()) {
    if (int e = read_text_file(settings.dictionary, bytes))
      return list_trouble(settings.dictionary, e);
    lists.dictionary_path = plat_host_path(settings.dictionary);
    lists.dictionary = std::make_unique<SortedList>(std::move(bytes));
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
  if (int e = read_rest(f, bytes)) return list_trouble(lists.dictionary_path, e);
  lists.dictionary = std::make_unique<SortedList>(std::move(bytes));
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
// dictionary's forms as read, and the rarity data's bytes as they are now.
// Contents, not names or times, which a file system may keep through an
// edit: a cached answer is always the answer the same files give without
// the cache.  Data that cannot be read serves as none, and the key says so.
IndexKey index_key(const Dictionary& dictionary, const std::string& data_path) {
  IndexKey key;
  dictionary.key_forms(key);
  if (!data_path.empty() && !rarity_key_of_file(data_path, &key.data_key)) key.data_key = 0;
  return key;
}

// The further lists with `words` taken in, as the checks still to come
// should see them.
void take_as_right(WordLists& lists, const std::vector<std::string>& words) {
  if (words.empty()) return;
  std::vector<std::string> all = lists.further ? list_words(lists.further->bytes())
                                               : std::vector<std::string>{};
  all.insert(all.end(), words.begin(), words.end());
  merge_further(lists, std::move(all));
}

}  // namespace

SessionSettings session_settings(const Options& options) {
  SessionSettings s;
  s.dictionary = options.dictionary_given ? options.dictionary : std::string();
  s.word_lists = options.personal;
  s.absent_lists_empty = options.absent_lists_empty;
  s.no_personal = options.no_personal;
  s.personal_file = options.personal_file;
  s.markup = options.markup;
  s.suggestions = options.suggestions;
  return s;
}

ListTrouble read_word_lists(const SessionSettings& settings, WordLists& lists) {
  ListTrouble t = read_further_lists(settings, lists);
  if (!any_trouble(t)) t = read_dictionary(settings, lists);
  return t;
}

ListTrouble open_session(Session& s, const SessionSettings& settings) {
  WordLists lists;
  ListTrouble t = read_word_lists(settings, lists);
  if (any_trouble(t)) {
    if (!s.opened) {
      s.opened = true;
      s.trouble = t;
    }
    return t;
  }
  s.settings = settings;
  s.lists = std::move(lists);
  s.opened = true;
  s.trouble = {};
  s.lexicon = Lexicon{};
  s.lexicon_built = false;
  s.suggested.clear();
  return {};
}

ListTrouble read_lists_once(Session& s) {
  if (s.opened) return s.trouble;
  return open_session(s, s.settings);
}

void check_prose(const Session& s, const std::string& prose, Misspellings& m) {
  m = Misspellings{};
  if (!s.opened || any_trouble(s.trouble) || !s.lists.dictionary) return;
  find_misspellings(prose, *s.lists.dictionary, further_lists(s.lists), m);
}

void check_text(Session& s, const std::string& text, Misspellings& m) {
  m = Misspellings{};
  if (any_trouble(read_lists_once(s))) return;
  markup::Mode mode = s.settings.markup ? *s.settings.markup : markup::Mode::kText;
  check_prose(s, markup::mask_skipped(text, markup::prose_ranges(text, mode)), m);
}

const Lexicon& session_lexicon(Session& s) {
  if (s.lexicon_built) return s.lexicon;
  s.lexicon_built = true;
  WordLists& lists = s.lists;
  if (!lists.dictionary) return s.lexicon;
  const Dictionary& dictionary = *lists.dictionary;
  const std::string data = find_rarity_data(lists.dictionary_path);
  IndexKey key = index_key(dictionary, data);
  std::string index = index_path(xdg_cache_home(environment_strings()), lists.dictionary_path);
  if (!load_index(s.lexicon, index, key)) {
    dictionary.add_forms(s.lexicon);
    finish_lexicon(s.lexicon);
    // The key is taken again from the bytes the lexicon is built from, which
    // an edit since may have changed: the index says what it holds.
    ReadFile bytes;
    key.data_key = 0;
    if (!data.empty() && read_whole_file(data, bytes) == 0) {
      add_rarity(s.lexicon, bytes.bytes);
      key.data_key = rarity_key(bytes.bytes);
    }
    std::string refusal;
    if (!keep_index(s.lexicon, index, key, &refusal) && !refusal.empty())
      warn(refusal + "; the suggestion index is not kept");
  }
  s.lexicon.profile = &dictionary.profile();
  if (lists.further) add_further_words(s.lexicon, lists.further->bytes());
  return s.lexicon;
}

const Suggestions& suggestions_for(Session& s, const std::string& word) {
  auto found = s.suggested.find(word);
  if (found != s.suggested.end()) return found->second;
  Suggestions list;
  if (s.settings.suggestions > 0) list = suggest(session_lexicon(s), word, s.settings.suggestions);
  return s.suggested.emplace(word, std::move(list)).first->second;
}

std::vector<Suggestions> suggestions_for_all(Session& s, const std::vector<std::string>& words,
                                             bool keep) {
  std::vector<Suggestions> lists(words.size());
  if (s.settings.suggestions > 0 && !words.empty())
    lists = suggest_all(session_lexicon(s), words, s.settings.suggestions);
  if (keep)
    for (std::size_t i = 0; i < words.size(); ++i) s.suggested.emplace(words[i], lists[i]);
  return lists;
}

void set_suggestion_count(Session& s, std::size_t count) {
  s.settings.suggestions = count;
  s.suggested.clear();
}

void learn(Session& s, const std::vector<std::string>& words) {
  take_as_right(s.lists, words);
  s.learnt.insert(s.learnt.end(), words.begin(), words.end());
}

void ignore(Session& s, const std::vector<std::string>& words) { take_as_right(s.lists, words); }

bool has_personal(const Session& s) {
  return !s.settings.no_personal && !s.lists.personal_path.empty();
}

Addition add_to_personal(Session& s, const std::vector<std::string>& words) {
  if (!has_personal(s)) {
    Addition a;
    a.trouble = "there is no personal dictionary to add to";
    return a;
  }
  Addition a = add_to_personal({s.lists.personal_path, s.lists.personal_private}, words);
  if (a.trouble.empty()) take_as_right(s.lists, words);
  return a;
}

Addition save_learnt(Session& s) {
  Addition a;
  if (s.learnt.empty()) return a;
  if (has_personal(s)) a = add_to_personal({s.lists.personal_path, s.lists.personal_private}, s.learnt);
  s.learnt.clear();
  return a;
}

}  // namespace misfix
