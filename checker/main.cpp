// telvarn, the spelling checker.
//
//   telvarn [source file [alternate dictionary]]
//
// Cuts the source file into words, keeps each distinct word once, and writes
// every word that is neither in the dictionary file "TELVARN.LIS" (found in
// the current directory, along PATH, or where the program keeps its own) nor
// in the alternate dictionary to the misspelling list, named after the
// source file with the extension ".MIS".
// Ends with four statistics.  Its own failures (a source that cannot be read,
// no dictionary, a dictionary caught in the middle of an update, a list that
// cannot be created) end the run with a message and status 0; any other
// failure is the fatal stop.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "common/stamp.h"
#include "common/textfile.h"
#include "common/usage.h"
#include "spelling/dictsearch.h"
#include "spelling/listname.h"
#include "spelling/misspelling_merge.h"
#include "spelling/parallel.h"
#include "spelling/scanner.h"
#include "spelling/wordtable.h"

using namespace telvarn;

namespace {

// Buffer sizes only decide how often the host is called, never what is read
// or written.
constexpr std::size_t kSourceBufferSize = 65536;
constexpr std::size_t kAlternateBufferSize = 4096;
constexpr std::size_t kMisspellingBufferSize = 4096;

constexpr std::string_view kSourceLabel = "    Source file:     ";
constexpr std::string_view kTotalLabel = "    Total words:     ";
constexpr std::string_view kUniqueLabel = "    Unique words:    ";
constexpr std::string_view kErrorsLabel = "    Spelling errors: ";
// The values line up in column 22.
static_assert(kSourceLabel.size() == 21 && kTotalLabel.size() == 21 &&
              kUniqueLabel.size() == 21 && kErrorsLabel.size() == 21);

// What --help shows.
constexpr std::string_view kHelp[] = {
    "Usage: telvarn [source-file [alternate-dictionary]]",
    "Checks the spelling of a document against the dictionary TELVARN.LIS and",
    "an optional alternate dictionary, and writes every word found in neither",
    "to a list named after the document with the extension .MIS.",
    "With no argument it asks for both names; an empty source name reads",
    "the document from standard input.",
    "",
    "TELVARN.LIS is looked for in the current directory, then in each",
    "directory of PATH, then beside the program and in ../share/telvarn",
    "from there.",
    "",
    "  --help     show this help and exit",
    "  --version  show the version and exit",
};

// The files' buffers are static on purpose: 136 KB that need no allocation,
// which can fail, and no room on the stack.
unsigned char g_source_buffer[kSourceBufferSize];
unsigned char g_alternate_buffer[kAlternateBufferSize];
unsigned char g_misspelling_buffer[kMisspellingBufferSize];
unsigned char g_dictionary_buffer[kDictionaryBufferSize];

// Everything one run of the checker holds.
struct Checker {
  Name source_name;
  Name alternate_name;  // empty: no alternate dictionary wanted
  TextFile source;
  TextFile alternate;
  TextFile dictionary;
  TextFile misspellings;
  // Once the alternate dictionary's open is tried: true while it is open.
  bool alternate_in_use = true;
  WordTable table;
  std::int64_t total_words = 0;
  std::int64_t spelling_errors = 0;
};

void close_file(TextFile& f) {
  close(f);
  check();
}

// Both questions are asked before any file is opened; arguments after the
// second are ignored.
void take_names(Checker& r) {
  if (arg_count() == 0) {
    ask(r.source_name, "Source file : ");
    ask(r.alternate_name, "Alternate dictionary : ");
  } else {
    r.source_name.assign(arg(1));
    r.alternate_name.assign(arg(2));
  }
}

void open_source(Checker& r) {
  open_read(r.source, r.source_name.view(), g_source_buffer);
  if (open_result() == 0) return;
  say("Unable to read the source file. Aborting TELVARN.");
  halt();
}

// A word list in the middle of an update is not whole, and nothing is
// checked against it: an update running on it is waited for, and one that
// was cut short ends the run with the line that sends the user to
// dictupdate.  The lists open so far are closed.
void refuse_list_cut_short(Checker& r, const TextFile& list, std::string_view name,
                           bool dictionary_open) {
  bool cut_short = update_cut_short(list);
  check();
  if (!cut_short) return;
  say("");
  write_line(std_out(), "An update of ", name,
             " was interrupted; run dictupdate to finish or undo it. Aborting TELVARN.");
  check();
  close_file(r.source);
  if (dictionary_open) close_file(r.dictionary);
  if (r.alternate_in_use) close_file(r.alternate);
  halt();
}

// Whatever the cause, a failure only means checking against the dictionary
// file alone.
void open_alternate(Checker& r) {
  open_read(r.alternate, r.alternate_name.view(), g_alternate_buffer);
  if (open_result() == 0) {
    refuse_list_cut_short(r, r.alternate, r.alternate_name.view(), false);
    return;
  }
  say("Alternate dictionary not found.");
  r.alternate_in_use = false;
}

// The current directory and PATH first; then the dictionary that came with
// the program, so that a program run by its full path, or installed off
// PATH, still finds it.
void find_dictionary(Checker& r) {
  if (dictionary_search(r.dictionary, g_dictionary_buffer, environment_strings()) == 0 ||
      program_dictionary_search(r.dictionary, g_dictionary_buffer,
                                plat_program_directory()) == 0) {
    refuse_list_cut_short(r, r.dictionary, r.dictionary.name, true);
    return;
  }
  say("");
  say("Unable to locate the spelling list. Aborting TELVARN.");
  close_file(r.source);
  if (r.alternate_in_use) close_file(r.alternate);
  halt();
}

// The list is never one of the files being read: a name that resolves to one
// of them fails with error 5 instead of emptying it.
void create_misspelling_list(Checker& r) {
  const TextFile* keep[] = {&r.source, r.alternate_in_use ? &r.alternate : nullptr,
                            &r.dictionary};
  open_write(r.misspellings, misspelling_list_name(r.source_name.view()).view(), keep,
             g_misspelling_buffer);
  int e = open_result();
  if (e == 0) return;
  say("");
  write_line(std_out(), "Unable to open the output file. Error code is ", e);
  check();
  say("Program terminating.");
  close_file(r.source);
  close_file(r.dictionary);
  if (r.alternate_in_use) close_file(r.alternate);
  halt();
}

// Every word of two or more characters counts; each distinct one is kept.
// A large file given by name is scanned by every processor at once.
void scan_source(Checker& r) {
  create_table(r.table);
  check();
  if (scan_source_in_parallel(r.source, r.table, r.total_words)) {
    check();
    return;
  }
  Word word;
  for (;;) {
    bool end = at_eof(r.source);
    check();
    if (end) break;
    next_word(r.source, word);
    if (word.length < kShortestCountedWord) continue;
    ++r.total_words;
    insert_word(r.table, word);
    check();
  }
  finish_table(r.table);
}

void print_statistics(const Checker& r) {
  say("");
  say("Telvarn done.  Statistics:");
  write_line(std_out(), kSourceLabel, r.source_name);
  check();
  write_line(std_out(), kTotalLabel, r.total_words);
  check();
  write_line(std_out(), kUniqueLabel, std::int64_t(word_count(r.table)));
  check();
  write_line(std_out(), kErrorsLabel, r.spelling_errors);
  check();
}

}  // namespace

int main(int argc, char** argv, char** envp) {
  start_program(argc, argv, envp);
  answer_help_or_version("telvarn", kHelp);
  // The counters start at 0, and an alternate dictionary is wanted.
  Checker r;
  take_names(r);
  // An empty alternate name: none wanted, nothing said.
  r.alternate_in_use = !r.alternate_name.empty();
  // An empty source name reads standard input.
  open_source(r);
  if (r.alternate_in_use) open_alternate(r);
  find_dictionary(r);
  // Created before anything is read.
  create_misspelling_list(r);
  write_line(std_out(), "READING  ", r.source_name);
  check();
  scan_source(r);
  close_file(r.source);
  // The merge closes the dictionaries and the list.
  r.spelling_errors = merge_misspellings(r.table, r.dictionary,
                                         r.alternate_in_use ? &r.alternate : nullptr,
                                         r.misspellings);
  print_statistics(r);
  halt();
}
