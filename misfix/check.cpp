#include "misfix/check.h"

#include <string_view>

#include "common/names.h"
#include "common/platform.h"
#include "common/runtime.h"
#include "common/textfile.h"
#include "misfix/messages.h"
#include "spelling/dictsearch.h"
#include "tool/messages.h"

namespace misfix {

using namespace telvarn;

namespace {

// The data beside the default dictionary: how common each word is.
constexpr std::string_view kRarityName = "TELVARN.FRQ";

// What went wrong with a word list: one caught in the middle of an update
// cut short is named as such, with what to do about it.
std::string list_failure_text(std::string_view name, int error) {
  if (error == kErrListCutShort)
    return std::string(name) +
           ": an update of it was interrupted; run dictupdate to finish or undo it";
  return failure_text(name, error);
}

void read_source(DocumentCheck& c) {
  if (int e = read_whole_file(c.options.source, c.source))
    end_in_trouble(failure_text(c.options.source, e), e);
  if (c.options.mode == Mode::kFix && !c.source.state.regular)
    end_in_trouble(c.options.source + ": not a regular file");
}

// As the checker does, an alternate dictionary that cannot be read only
// means checking against the dictionary alone.
void read_alternate(DocumentCheck& c) {
  if (!c.options.alternate_given || c.options.alternate.empty()) return;
  int e = read_text_file(c.options.alternate, c.alternate);
  if (e == kErrInterrupted) end_in_trouble("", e);
  // Half made, it cannot stand for the words it will hold.
  if (e == kErrListCutShort) end_in_trouble(list_failure_text(c.options.alternate, e));
  if (e != 0) {
    warn(failure_text(c.options.alternate, e) + "; checking against the dictionary alone");
    c.alternate.clear();
    return;
  }
  c.alternate_in_use = true;
}

// The named dictionary, or the checker's search: "TELVARN.LIS" here, then
// along PATH, then the dictionary that came with the program (beside it, or
// in ../share/telvarn from its directory).  The search's dictionary may have
// its rarity data beside it.
void read_dictionary(DocumentCheck& c) {
  if (c.options.dictionary_given) {
    if (int e = read_text_file(c.options.dictionary, c.dictionary))
      end_in_trouble(list_failure_text(c.options.dictionary, e), e);
    c.dictionary_path = plat_host_path(c.options.dictionary);
    return;
  }
  static unsigned char buffer[kDictionaryBufferSize];
  TextFile f;
  if (int e = dictionary_search(f, buffer, environment_strings());
      e != 0 && program_dictionary_search(f, buffer, plat_program_directory()) != 0)
    end_in_trouble(std::string("cannot find ") + std::string(kDictionaryName) +
                       " in the current directory, along PATH or beside the program",
                   e);
  c.dictionary_path = plat_host_path(f.name);
  if (int e = read_rest(f, c.dictionary))
    end_in_trouble(list_failure_text(c.dictionary_path, e), e);
}

void find_misspellings(DocumentCheck& c) {
  Misspellings& m = c.misspellings;
  int e = misspelled_words(c.source.bytes, c.dictionary,
                           c.alternate_in_use ? &c.alternate : nullptr, m.words);
  if (e != 0) end_in_trouble(plat_failure_text(e), e);
  locate_occurrences(c.source.bytes, m);
}

}  // namespace

DocumentCheck check_document(const Options& options) {
  DocumentCheck c;
  c.options = options;
  read_source(c);
  read_alternate(c);
  read_dictionary(c);
  find_misspellings(c);
  return c;
}

void build_lexicon(DocumentCheck& c) {
  add_word_list(c.lexicon, c.dictionary);
  if (c.alternate_in_use) add_word_list(c.lexicon, c.alternate);
  finish_lexicon(c.lexicon);
  if (c.options.dictionary_given) return;
  ReadFile data;
  std::string path = plat_directory_of(c.dictionary_path) + "/" + std::string(kRarityName);
  int e = read_whole_file(path, data);
  if (e == 0) add_rarity(c.lexicon, data.bytes);
}

}  // namespace misfix
