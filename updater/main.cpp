// dictupdate: merges a sorted list of new words into the dictionary file, in
// place.  A listed word that the dictionary lacks is inserted; one that it
// holds is deleted.
//
//   dictupdate [new-words list [dictionary file]]
#include <new>
#include <span>
#include <string>
#include <string_view>

#include "common/names.h"
#include "common/textfile.h"
#include "common/usage.h"
#include "updater/journal.h"
#include "updater/update_merge.h"
#include "updater/rewriter.h"

using namespace telvarn;

namespace {

inline constexpr std::size_t kListBufferSize = 4096;
// The largest list accepted: the entries it inserts grow the dictionary by at
// most its own length, which must stay within the rewriter's one block of
// read-ahead.
inline constexpr std::int64_t kListLimit = 16384;
static_assert(kListLimit <= std::int64_t(kBlockSize));
// A list that cannot be measured is read ahead, one byte past the limit.
inline constexpr std::size_t kListReadAhead = std::size_t(kListLimit) + 1;
static_assert(kListReadAhead > kListBufferSize);

// What --help shows.
constexpr std::string_view kHelp[] = {
    "Usage: dictupdate [new-words-list [dictionary-file]]",
    "Merges a sorted list of words into the dictionary file, in place: a",
    "listed word that the dictionary lacks is inserted, one that it holds is",
    "deleted.  The dictionary file defaults to TELVARN.LIS in the current",
    "directory.  With no argument it asks for both names; an empty list name",
    "reads the words from standard input.",
    "",
    "  --help     show this help and exit",
    "  --version  show the version and exit",
};

// The list's buffer and the rewriter, with its blocks, are static on
// purpose: some 340 KB that need no allocation, which can fail, no room on the
// stack, and start as zeros.
unsigned char g_list_buffer[kListReadAhead];
Rewriter g_rewriter;

// Everything one run of the updater holds.
struct Update {
  Name list_name;
  Name dictionary_name;
  TextFile list;
  Rewriter& dictionary = g_rewriter;
  std::string journal;  // the journal's path, for the lines that name it
};

// From the command line, or from the two prompts when there is no argument.
void take_names(Update& u) {
  if (arg_count() == 0) {
    say("Enter the fully qualified name of");
    say("the file where the list of words to");
    say("be added to the dictionary file is");
    say("located (eg: d:path\\name.MIS)");
    say("");
    ask(u.list_name);
    say("Enter the name of the dictionary");
    say("file to be updated.");
    say("(Default is TELVARN.LIS)");
    say("");
    ask(u.dictionary_name);
    if (u.dictionary_name.empty()) u.dictionary_name.assign(kDictionaryName);
    return;
  }
  u.list_name.assign(arg(1));
  u.dictionary_name.assign(arg_count() == 1 ? kDictionaryName : arg(2));
}

void report_open_failure(const Name& name) {
  say("");
  write_line(std_out(), "File error in opening ", name);
  check();
}

// An empty name reads the list from standard input.
bool open_list(Update& u) {
  write_line(std_out(), "Opening file :  ", u.list_name);
  check();
  std::span<unsigned char> buffer(g_list_buffer);
  if (!u.list_name.empty()) buffer = buffer.first(kListBufferSize);
  open_read(u.list, u.list_name.view(), buffer);
  if (open_result() == 0) return true;
  report_open_failure(u.list_name);
  return false;
}

bool open_dictionary(Update& u) {
  write_line(std_out(), "Opening file: ", u.dictionary_name);
  check();
  open_update(u.dictionary, u.dictionary_name.view());
  if (open_result() == 0) return true;
  report_open_failure(u.dictionary_name);
  return false;
}

// A run that was cut short left a journal: the dictionary gets its old bytes
// back before anything else, and the line that says so is out before the
// journal goes.  False when the journal cannot be used, or a dictionary in
// the middle of its rewrite has none: the run ends.
bool recover_dictionary(Update& u) {
  std::string& journal = u.journal;
  Recovery found = recover_journal(u.dictionary.file, u.dictionary_name.view(), &journal);
  check();
  switch (found) {
    case Recovery::kNothing:
      return true;
    case Recovery::kRestored:
      write_line(std_out(), "Restored ", u.dictionary_name, " from its journal.");
      flush(std_out());
      check();
      finish_recovery();
      check();
      return true;
    case Recovery::kForeign:
      write_line(std_out(), "Journal ", journal, " is not that of ", u.dictionary_name,
                 "; nothing updated.");
      break;
    case Recovery::kDamaged:
      write_line(std_out(), "Journal ", journal, " is damaged; ", u.dictionary_name,
                 " may be incomplete.");
      break;
    case Recovery::kMissing:
      write_line(std_out(), "Journal ", journal, " is missing; ", u.dictionary_name,
                 " may be incomplete.");
      break;
  }
  check();
  close_update(u.dictionary);
  check();
  return false;
}

// The new contents stand, but the journal could not be cut off and removed:
// the run is a success, and the next run finishes.
void report_journal_kept(Update& u) {
  write_line(std_out(), "Journal ", u.journal,
             " remains; the next run of dictupdate finishes the update of ", u.dictionary_name,
             ".");
  check();
}

// Memory ran out: the old bytes go back first, as for any other failure.
[[noreturn]] void memory_ran_out() {
  set_error(kErrNoMemory);
  roll_back_and_stop_on_error();
  fatal_stop(kErrNoMemory);
}

// A file is measured; standard input or a device is read ahead into the
// list's buffer, before anything is written.
bool list_too_large(Update& u) {
  std::int64_t size = 0;
  if (file_length(u.list, &size)) return size > kListLimit;
  check();
  std::size_t held = read_ahead(u.list, kListReadAhead);
  check();
  return held > std::size_t(kListLimit);
}

// The whole list, at most the limit, is in its buffer once it has been
// measured: a NUL byte before its end of text would go into the dictionary,
// whose reader takes a NUL for the end of its data, so the next update
// would cut the dictionary there.
bool list_holds_nul(Update& u) {
  widen_buffer(u.list, kListReadAhead);
  for (std::size_t seen = 0;; ++seen) {
    if (u.list.pos + seen == u.list.count) {
      bool more = read_more(u.list);
      check();
      if (!more) return false;
    }
    unsigned char c = u.list.buffer[u.list.pos + seen];
    if (c == kCtrlZ) return false;
    if (c == 0) return true;
  }
}

void refuse_nul_list(Update& u) {
  say("List of new words holds a NUL byte.");
  say("Program terminating.");
  close(u.list);
  check();
  close_update(u.dictionary);
  check();
}

// Entries not in strictly ascending order would be merged out of step and
// leave the dictionary out of order.
void refuse_unsorted_list(Update& u, std::size_t line) {
  write_line(std_out(), "List of new words is out of order at line ", std::int64_t(line), ".");
  check();
  say("Program terminating.");
  close(u.list);
  check();
  close_update(u.dictionary);
  check();
}

void refuse_list(Update& u) {
  say("List of new words file is too large for");
  say("update. Split it into files no larger");
  say("than 16K bytes.");
  say("Program terminating.");
  close(u.list);
  check();
  close_update(u.dictionary);
  check();
}

}  // namespace

int main(int argc, char** argv, char** envp) {
  start_program(argc, argv, envp);
  std::set_new_handler(memory_ran_out);
  answer_help_or_version("dictupdate", kHelp);
  Update u;
  take_names(u);
  // The new-words list, then the dictionary, each with its message when it
  // cannot be opened; a dictionary left half rewritten is restored.
  if (!open_list(u)) halt();
  if (!open_dictionary(u)) halt();
  if (!recover_dictionary(u)) halt();
  // A list too large for a safe rewrite is refused.
  if (list_too_large(u)) {
    refuse_list(u);
    halt();
  }
  if (list_holds_nul(u)) {
    refuse_nul_list(u);
    halt();
  }
  // The whole list is held now: its order is checked before anything is
  // written.
  if (std::size_t line = first_line_out_of_order(u.list)) {
    refuse_unsorted_list(u, line);
    halt();
  }
  // The update, with the old bytes kept in the journal until it is done.
  write(std_out(), "UPDATING");
  check();
  say("");
  say("");
  start_reading(u.dictionary);
  check();
  begin_journal(u.dictionary.file, u.dictionary_name.view(), kListLimit, &u.journal);
  roll_back_and_stop_on_error();
  update_merge(u.dictionary, u.list);
  roll_back_and_stop_on_error();
  close(u.list);
  roll_back_and_stop_on_error();
  // The end mark, the last bytes, and the new contents made durable.
  write_entry(u.dictionary, kEndMarkEntry);
  roll_back_and_stop_on_error();
  final_flush(u.dictionary);
  roll_back_and_stop_on_error();
  Commit done = commit_journal(u.dictionary.new_end);
  roll_back_and_stop_on_error();
  if (done == Commit::kJournalKept) report_journal_kept(u);
  close_update(u.dictionary);
  check();
  halt();
}
