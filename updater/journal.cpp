#include "updater/journal.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "common/checksum.h"
#include "common/stamp.h"
#include "updater/journal_format.h"
#include "updater/stamp_length.h"

namespace telvarn {

namespace {

// The old bytes move in large pieces: the journal costs a copy of the file,
// not a call per line.
inline constexpr std::size_t kCopySize = 1 << 18;
// The end mark that ends the new contents of a dictionary.
inline constexpr unsigned char kEndMark[] = {0x1a, 0x00, 0x0d, 0x0a};

// Static on purpose: the copy's buffer needs no allocation, which can fail.
unsigned char g_copy[kCopySize];

// The journal of the rewrite going on, or of the recovery going on.  It is
// reached through the directory that holds it, by its name there; its path
// is only for the run's lines.  All of it is made before anything is
// overwritten, so that putting the old bytes back allocates nothing (memory
// may be what ran out).
struct Journal {
  std::string path;
  Handle directory = kNoHandle;  // the directory that holds it
  char name[kJournalNameSize] = {};
  Handle file = kNoHandle;  // the journal: read, and written by the run that makes it
  FileId id;                // the journal's own, which its removal checks
  Handle dictionary = kNoHandle;
  unsigned char head[kHeaderSize] = {};  // the header, as written
  std::int64_t old_length = 0;
  bool active = false;   // the dictionary may be overwritten: roll back on errors
  bool marking = false;  // the commit record may have reached the journal
};

// One for the run, at file scope on purpose: the error check of the rewrite
// and the handler of exhausted memory put the old bytes back from wherever
// the failure came, and are handed nothing.
Journal g_journal;

// Reads until `n` bytes are in or the physical end; *got says how many.
int read_fully(Handle h, unsigned char* buf, std::size_t n, std::size_t* got) {
  *got = 0;
  while (*got < n) {
    std::size_t k = 0;
    if (int e = plat_read(h, buf + *got, n - *got, &k)) return e;
    if (k == 0) break;
    *got += k;
  }
  return 0;
}

std::string directory_part(const std::string& path) {
  std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? std::string("/") : path.substr(0, slash);
}

std::string join_path(const std::string& directory, const char* name) {
  std::string path = directory;
  if (path != "/") path += '/';
  path += name;
  return path;
}

void close_directory(Journal& j) {
  if (j.directory == kNoHandle) return;
  plat_close(j.directory);
  j.directory = kNoHandle;
}

// The journal's place for the dictionary open as `dictionary`: the
// directory that really holds the file the name opens, which must still
// hold it there, opened; the journal's name and path.
int open_journal_directory(Handle dictionary, std::string_view dictionary_name, Journal* j,
                           FileId* id) {
  close_directory(*j);
  if (int e = plat_file_id(dictionary, id)) return e;
  std::string real;
  if (int e = plat_real_path(plat_host_path(dictionary_name), &real)) return e;
  std::string directory = directory_part(real);
  if (int e = plat_open_directory(directory, &j->directory)) return e;
  bool holds = false;
  std::string base = real.substr(real.rfind('/') + 1);
  if (int e = plat_directory_holds(j->directory, *id, base.c_str(), &holds)) return e;
  // The name was moved to another file since the open.
  if (!holds) return kErrAccessDenied;
  name_journal(*id, j->name);
  j->path = join_path(directory, j->name);
  j->dictionary = dictionary;
  return 0;
}

// Writes `n` bytes at `offset`.
int write_at(Handle h, std::int64_t offset, const void* p, std::size_t n) {
  if (int e = plat_seek(h, offset)) return e;
  return plat_write(h, p, n);
}

// Reads up to `n` bytes at `offset`; *got says how many.
int read_at(Handle h, std::int64_t offset, unsigned char* p, std::size_t n,
            std::size_t* got) {
  if (int e = plat_seek(h, offset)) return e;
  return read_fully(h, p, n, got);
}

// Copies from `from`'s position to `to`'s position (`to` kNoHandle: only
// reads), up to `limit` bytes or, with limit < 0, up to the physical end.
// `line_feeds`, when given, counts the LF bytes not right after a CR.
int copy_bytes(Handle from, Handle to, std::int64_t limit, JournalSum* sum,
               std::int64_t* copied, std::int64_t* line_feeds = nullptr) {
  unsigned char previous = 0;
  *copied = 0;
  for (;;) {
    std::size_t want = kCopySize;
    if (limit >= 0 && std::int64_t(want) > limit - *copied)
      want = std::size_t(limit - *copied);
    if (want == 0) return 0;
    std::size_t got = 0;
    if (int e = read_fully(from, g_copy, want, &got)) return e;
    if (got == 0) return 0;
    if (sum != nullptr) add_bytes(*sum, g_copy, got);
    if (line_feeds != nullptr) {
      *line_feeds += bare_line_feeds(g_copy, got, previous);
      previous = g_copy[got - 1];
    }
    if (to != kNoHandle) {
      if (int e = plat_write(to, g_copy, got)) return e;
      // The disk gets the copy while the next piece is read: the sync at its
      // end then has little left to wait for.
      plat_start_sync(to, 0, 0);
    }
    *copied += std::int64_t(got);
    if (got < want) return 0;  // read_fully found the physical end
  }
}

// Copies the old bytes of `dictionary`, and the trailer, into the journal
// made with its header naming the dictionary (its position past that
// header); then the whole header goes in, and the journal's bytes are made
// durable.
int write_journal_durably(Handle dictionary, Journal& j, std::int64_t most_inserted,
                          Header* header) {
  if (int e = plat_seek(dictionary, 0)) return e;
  std::int64_t old_length = 0, line_feeds = 0;
  JournalSum sum = journal_sum_for(Format::kCurrent);
  if (int e = copy_bytes(dictionary, j.file, -1, &sum, &old_length, &line_feeds)) return e;
  header->old_length = old_length;
  header->stamp = stamp_length(old_length, line_feeds, most_inserted);
  store_header(j.head, *header);
  // The checksum takes the old bytes, then the header's fields.
  add_bytes(sum, j.head, kCheckedHeaderSize);
  unsigned char trailer[kTrailerSize];
  store_trailer(trailer, old_length, checksum_value(sum));
  if (int e = plat_write(j.file, trailer, kTrailerSize)) return e;
  if (int e = write_at(j.file, 0, j.head, kHeaderSize)) return e;
  return plat_sync(j.file);
}

// What a journal of the running user holds, looked at without trusting it.
struct Examined {
  bool ours = false;      // the header's mark, naming the dictionary in hand
  Format format = Format::kUnknown;
  bool complete = false;  // trailer, lengths and checksum hold
  bool commit_sound = false;  // the commit record's checksum holds
  Header header;
};

int examine_journal(Handle journal, const FileId& dictionary, Examined* x) {
  *x = Examined{};
  std::int64_t size = 0;
  if (int e = plat_size(journal, &size)) return e;
  unsigned char head[kHeaderSize];
  std::size_t got = 0;
  if (int e = read_at(journal, 0, head, kHeaderSize, &got)) return e;
  if (got < kHeaderSize || !has_header_mark(head)) return 0;
  load_header(head, &x->header);
  if (!(x->header.id == dictionary)) return 0;
  x->ours = true;
  // The length read is not trusted to add up without overflowing.
  std::int64_t old_length = x->header.old_length;
  if (old_length < 0 || old_length > size ||
      size - old_length != std::int64_t(kHeaderSize) + std::int64_t(kTrailerSize))
    return 0;
  unsigned char bytes[kTrailerSize];
  if (int e = read_at(journal, size - std::int64_t(kTrailerSize), bytes, kTrailerSize, &got))
    return e;
  if (got != kTrailerSize) return 0;
  Trailer trailer;
  load_trailer(bytes, &trailer);
  if (trailer.old_length != std::uint64_t(old_length)) return 0;
  x->format = trailer.format;
  if (x->format == Format::kUnknown) return 0;
  JournalSum sum = journal_sum_for(x->format);
  std::int64_t read = 0;
  if (int e = plat_seek(journal, std::int64_t(kHeaderSize))) return e;
  if (int e = copy_bytes(journal, kNoHandle, old_length, &sum, &read)) return e;
  add_bytes(sum, head, kCheckedHeaderSize);
  x->complete = read == old_length && checksum_value(sum) == trailer.checksum;
  x->commit_sound = x->format == Format::kCurrent &&
                    x->header.commit_sum == commit_checksum(head, x->header.final_length);
  return 0;
}

// True when the dictionary's first `length` bytes are the journal's old
// bytes: the two are read side by side, half the copy buffer each.
int same_as_old_bytes(Handle journal, Handle dictionary, std::int64_t length,
                      bool* same) {
  *same = false;
  constexpr std::size_t kHalf = kCopySize / 2;
  for (std::int64_t at = 0; at < length;) {
    std::size_t want = length - at < std::int64_t(kHalf) ? std::size_t(length - at) : kHalf;
    std::size_t a = 0, b = 0;
    if (int e = read_at(journal, std::int64_t(kHeaderSize) + at, g_copy, want, &a)) return e;
    if (int e = read_at(dictionary, at, g_copy + kHalf, want, &b)) return e;
    if (a != want || b != want || std::memcmp(g_copy, g_copy + kHalf, want) != 0) return 0;
    at += std::int64_t(want);
  }
  *same = true;
  return 0;
}

// Whether the dictionary holds only 0 bytes from `from` to `to`: what a
// lengthening to the stamp length leaves before any stamp is written.
int only_zeros_between(Handle dictionary, std::int64_t from, std::int64_t to, bool* zeros) {
  *zeros = false;
  for (std::int64_t at = from; at < to;) {
    std::size_t want = to - at < std::int64_t(kCopySize) ? std::size_t(to - at) : kCopySize;
    std::size_t got = 0;
    if (int e = read_at(dictionary, at, g_copy, want, &got)) return e;
    if (got != want) return 0;
    for (std::size_t i = 0; i < want; ++i)
      if (g_copy[i] != 0) return 0;
    at += std::int64_t(want);
  }
  *zeros = true;
  return 0;
}

// A commit noted in a journal of an earlier format, whose final length has
// no checksum of its own, is finished only where the dictionary bears the
// length out.  A dictionary at its stamp length holds its new contents, the
// old bytes past them up to the old length, 0 bytes (from the lengthening)
// and the stamp's last block; its final length is the longer of the new
// contents and the old length.  So a length F fits only when it is at least
// the old length, everything from F up to the stamp's last block is 0, and,
// when F passes the old length, the four bytes before it are the end mark
// that ends the new contents.  No other length fits: one shorter would cut
// new bytes off, one longer would keep 0 bytes.
int earlier_commit_fits(Handle dictionary, const Header& h, bool* fits) {
  *fits = false;
  const std::int64_t final_length = h.final_length;
  const std::int64_t zeros_end = h.stamp - kStampUnit;
  if (final_length < h.old_length || final_length > zeros_end) return 0;
  std::size_t got = 0;
  if (final_length > h.old_length) {
    if (final_length < std::int64_t(sizeof kEndMark)) return 0;
    if (int e = read_at(dictionary, final_length - std::int64_t(sizeof kEndMark), g_copy,
                        sizeof kEndMark, &got))
      return e;
    if (got != sizeof kEndMark || std::memcmp(g_copy, kEndMark, sizeof kEndMark) != 0) return 0;
  }
  if (int e = plat_seek(dictionary, final_length)) return e;
  for (std::int64_t at = final_length; at < zeros_end; at += std::int64_t(got)) {
    std::size_t want = std::size_t(std::min<std::int64_t>(zeros_end - at, std::int64_t(kCopySize)));
    if (int e = read_fully(dictionary, g_copy, want, &got)) return e;
    if (got != want) return 0;
    for (std::size_t i = 0; i < got; ++i)
      if (g_copy[i] != 0) return 0;
  }
  *fits = true;
  return 0;
}

// Puts the old bytes back at offset 0 and makes them durable; the length is
// left as it is (the caller cuts it).
int put_old_bytes_back_durably(Handle journal, Handle dictionary, std::int64_t length) {
  if (int e = plat_seek(journal, std::int64_t(kHeaderSize))) return e;
  if (int e = plat_seek(dictionary, 0)) return e;
  std::int64_t copied = 0;
  if (int e = copy_bytes(journal, dictionary, length, nullptr, &copied)) return e;
  if (copied != length) return kErrDiskFull;  // not reached: the journal was checked
  return plat_sync_data(dictionary);
}

// Cuts the dictionary to `length` and makes that durable.
int cut_durably(Handle dictionary, std::int64_t length) {
  if (int e = plat_truncate(dictionary, length)) return e;
  return plat_sync(dictionary);
}

// Removes the journal, the very file examined or made, and makes the
// removal durable.
int remove_journal_durably(const Journal& j) {
  if (int e = plat_remove_entry(j.directory, j.name, j.id)) return e;
  return plat_sync_entries(j.directory);
}

int close_journal(Journal& j) {
  if (j.file == kNoHandle) return 0;
  int e = plat_close(j.file);
  j.file = kNoHandle;
  return e;
}

// Undoes the rewrite: the old bytes put back over the dictionary, the
// dictionary cut to its old length, the journal removed, each made durable
// before the next.
int roll_back_and_remove_journal(Journal& j) {
  if (j.marking) {
    // The commit record may be in the journal: it goes first, or the next
    // run would finish the commit over the old bytes put back.
    unsigned char zero[kCommitRecordSize] = {};
    if (int e = write_at(j.file, std::int64_t(kFinalLengthAt), zero, sizeof zero)) return e;
    if (int e = plat_sync_data(j.file)) return e;
  }
  if (int e = put_old_bytes_back_durably(j.file, j.dictionary, j.old_length)) return e;
  if (int e = cut_durably(j.dictionary, j.old_length)) return e;
  int e = close_journal(j);
  if (e != 0) return e;
  return remove_journal_durably(j);
}

// Not beside this name of the dictionary: a run through a name in another
// directory (a hard link) may have left the journal there, and the stamp
// says where.  The path is followed only to the journal's own name, in a
// directory that holds this very file; any other path leads nowhere.
int follow_stamp(const Stamp& stamp, const FileId& id, Journal& j, EntryKind* kind) {
  const std::string& named = stamp.journal;
  if (!(stamp.id == id) || named.empty() || named == j.path) return 0;
  std::size_t slash = named.rfind('/');
  if (named[0] != '/' || named.compare(slash + 1, std::string::npos, j.name) != 0) return 0;
  std::string directory = slash == 0 ? std::string("/") : named.substr(0, slash);
  Handle there = kNoHandle;
  int e = plat_open_directory(directory, &there);
  if (e == kErrFileNotFound || e == kErrPathNotFound || e == kErrAccessDenied) return 0;
  if (e != 0) return e;
  bool holds = false;
  e = plat_directory_holds(there, id, nullptr, &holds);
  if (e == 0 && holds) e = plat_open_own_entry(there, j.name, kind, &j.file, &j.id);
  if (e != 0 || *kind == EntryKind::kNone) {
    plat_close(there);
    return e;
  }
  close_directory(j);
  j.directory = there;
  j.path = named;
  return 0;
}

// The journal found for the dictionary open as `dictionary`, beside it or
// where its stamp says, and opened when it is a file of the user's (*kind).
// *stamped tells whether the dictionary carries a stamp.
int find_and_open_journal(Handle dictionary, std::string_view dictionary_name, Journal& j,
                          FileId* id, EntryKind* kind, bool* stamped) {
  if (int e = open_journal_directory(dictionary, dictionary_name, &j, id)) return e;
  Stamp stamp;
  if (int e = read_stamp(dictionary, &stamp, stamped)) return e;
  if (int e = plat_open_own_entry(j.directory, j.name, kind, &j.file, &j.id)) return e;
  if (*kind == EntryKind::kNone && *stamped) return follow_stamp(stamp, *id, j, kind);
  return 0;
}

// ---- the rules of recovery ---------------------------------------------
//
// What the start of a run does with what it finds, the rules tried in
// order and the first that fits deciding.  "Stamped": the dictionary ends in
// a sound stamp block (common/stamp.h).  "At the stamp length", "at the
// final length", "at the old length": the dictionary's length is that
// length of the journal's header.  "Not that of": the line that the journal
// is not that of the dictionary, and nothing updated; "damaged" and
// "missing": the lines that the dictionary may be incomplete.  Each rule is
// held by the tests named (tests/updater, Suite.Name).
//
//  #  at the journal's name         the dictionary        the run
//  1  nothing                       not stamped           goes on
//       Merge.GivesTheNewDictionary
//  2  nothing                       stamped               "missing"
//       StampedDictionary.WithItsJournalGoneIsNotUpdated,
//       ForgedStamp.NamesAFileThatIsNeverTouched
//  3  no regular file of the user's                       "not that of"
//       JournalsName.AFifoThereIsReportedAndLeft,
//       JournalsName.AnotherUsersJournalIsLeft
//  4  a file without the header                           "not that of"
//     that names the dictionary
//       JournalsName.AFileThatIsNotProvablyOursIsLeft
//  5  a journal never completed     not stamped           removes it, goes on
//       Recovery.IncompleteJournalIsRemovedSilently
//  6  a journal never completed,    stamped               "damaged"
//     or damaged since
//       JournalOfTheFile.DamagedJournalIsKeptAndSaidToBe
//  7  a commit record unsound                             "damaged"
//       JournalsFields.ADamagedCommitRecordChangesNothing,
//       JournalsFields.ACommitOfTheEarlierFormatIsFinishedOnlyWhenTheDictionaryBearsItOut
//  8  a sound commit record         at the stamp length   cuts it to the final
//                                                         length, removes the
//                                                         journal, goes on
//       AfterTheCommit.AFailureIsASuccessAndTheNextRunFinishes (the cut)
//  9  a sound commit record         at the final length   removes the journal,
//                                                         goes on
//       AfterTheCommit.AFailureIsASuccessAndTheNextRunFinishes (the removal)
// 10  a sound commit record         any other length      "not that of"
//       ReplacedDictionary.ACommittedJournalIsLeft
// 11  a commit checksum without                           "damaged"
//     its final length
//       JournalsFields.ADamagedFieldChangesNothing
// 12  no commit                     at the stamp length   puts the old bytes
//                                                         back, says so, cuts
//                                                         it to the old length,
//                                                         removes the journal
//       Recovery.CompleteJournalIsRestoredAndSaysSo
// 13  no commit                     the old bytes, at     removes the journal,
//                                   the old length        goes on
//       Recovery.AJournalThatWasNeverStampedIsRemovedSilently
// 14  no commit                     the old bytes, then   cuts it to the old
//                                   0 bytes short of the  length, removes the
//                                   stamp length          journal, goes on
//       Recovery.ALengtheningCutShortIsCutOff,
//       Recovery.BytesAddedAfterTheOldOnesAreNeverCutOff
// 15  no commit                     anything else         "not that of"
//       JournalOfTheFile.IsNeverPutOverAReplacedDictionary,
//       Recovery.ADictionaryEditedInPlaceToTheOldLengthKeepsItsJournal
//
// Rules 5 and 6: a journal is complete and durable before the stamp and
// before any overwrite, so beside a dictionary without a stamp it was never
// used, and beside a stamped one it has lost bytes since.  Rules 7 to 10:
// once the new contents are durable, the commit is finished, never undone.
// Rules 13 to 15: a complete journal beside a dictionary that is not at its
// stamp length was made, and the stamp cut short or the rollback finished,
// or the dictionary is another file in the same place.  Only 0 bytes after
// the old ones show a lengthening cut short; anything else there (words a
// user added after the crash, say) is never cut off.

// What a rule has the run do.
enum class Action {
  kGoOn,     // nothing: the update goes on
  kRemove,   // the journal needs nothing more: it goes
  kCut,      // the dictionary is cut to `length`, then the journal goes
  kRestore,  // the `length` old bytes go back over the dictionary
  kForeign,  // the dictionary is not the file in the middle of its rewrite
  kDamaged,  // the dictionary is, and the journal cannot be trusted
  kMissing,  // the dictionary is, and it has no journal
};

struct Decision {
  int rule = 0;  // the rule that decided, for the reader in a debugger
  Action action = Action::kGoOn;
  std::int64_t length = 0;
};

int decided(Decision* d, int rule, Action action, std::int64_t length = 0) {
  *d = Decision{rule, action, length};
  return 0;
}

// Whether the commit record of a complete journal holds: by its checksum,
// or in a journal of an earlier format, where the dictionary bears it out.
int commit_is_sound(const Examined& x, Handle dictionary, std::int64_t size, bool* sound) {
  const Header& h = x.header;
  *sound = x.commit_sound;
  if (x.format == Format::kCurrent) return 0;
  *sound = h.final_length >= h.old_length;
  if (*sound && size == h.stamp) return earlier_commit_fits(dictionary, h, sound);
  return 0;
}

// Whether the dictionary of `size` bytes starts with the journal's old bytes.
int starts_with_old_bytes(Handle journal, Handle dictionary, std::int64_t size,
                          std::int64_t old_length, bool* same) {
  *same = false;
  if (size < old_length) return 0;
  return same_as_old_bytes(journal, dictionary, old_length, same);
}

// Rules 7 to 15, for a complete journal of the dictionary.
int decide_by_lengths(const Examined& x, Handle journal, Handle dictionary, Decision* d) {
  const Header& h = x.header;
  std::int64_t size = 0;
  if (int e = plat_size(dictionary, &size)) return e;
  if (h.final_length != 0) {
    bool sound = false;
    if (int e = commit_is_sound(x, dictionary, size, &sound)) return e;
    if (!sound) return decided(d, 7, Action::kDamaged);
    if (size == h.stamp) return decided(d, 8, Action::kCut, h.final_length);
    if (size == h.final_length) return decided(d, 9, Action::kRemove);
    return decided(d, 10, Action::kForeign);
  }
  if (x.format == Format::kCurrent && h.commit_sum != 0) return decided(d, 11, Action::kDamaged);
  if (size == h.stamp) return decided(d, 12, Action::kRestore, h.old_length);
  bool same = false;
  if (int e = starts_with_old_bytes(journal, dictionary, size, h.old_length, &same)) return e;
  if (same && size == h.old_length) return decided(d, 13, Action::kRemove);
  bool zeros = false;
  if (same && size < h.stamp)
    if (int e = only_zeros_between(dictionary, h.old_length, size, &zeros)) return e;
  if (zeros) return decided(d, 14, Action::kCut, h.old_length);
  return decided(d, 15, Action::kForeign);
}

// Finds what stands at the journal's name for the dictionary open as
// `dictionary`, opening the journal when it is a file of the user's, and
// decides by the rules above.  A failure is returned, the journal left for
// the caller to close.
int decide_recovery(Handle dictionary, std::string_view dictionary_name, Journal& j,
                    Decision* d) {
  FileId id;
  EntryKind kind = EntryKind::kNone;
  bool stamped = false;
  if (int e = find_and_open_journal(dictionary, dictionary_name, j, &id, &kind, &stamped))
    return e;
  if (kind == EntryKind::kNone && !stamped) return decided(d, 1, Action::kGoOn);
  if (kind == EntryKind::kNone) return decided(d, 2, Action::kMissing);
  if (kind == EntryKind::kOther) return decided(d, 3, Action::kForeign);
  Examined x;
  if (int e = examine_journal(j.file, id, &x)) return e;
  if (!x.ours) return decided(d, 4, Action::kForeign);
  if (!x.complete && !stamped) return decided(d, 5, Action::kRemove);
  if (!x.complete) return decided(d, 6, Action::kDamaged);
  return decide_by_lengths(x, j.file, dictionary, d);
}

}  // namespace

Recovery recover_journal(Handle dictionary, std::string_view dictionary_name,
                         std::string* journal_path) {
  if (error_pending()) return Recovery::kNothing;
  Journal& j = g_journal;
  Decision d;
  int e = decide_recovery(dictionary, dictionary_name, j, &d);
  *journal_path = j.path;
  Recovery found = Recovery::kNothing;
  bool remove = false;
  if (e == 0) {
    switch (d.action) {
      case Action::kGoOn:
        break;
      case Action::kRemove:
        remove = true;
        break;
      case Action::kCut:
        e = cut_durably(dictionary, d.length);
        remove = true;
        break;
      case Action::kRestore:
        e = put_old_bytes_back_durably(j.file, dictionary, d.length);
        if (e == 0) {
          j.old_length = d.length;
          return Recovery::kRestored;  // the journal stays open
        }
        break;
      case Action::kForeign:
        found = Recovery::kForeign;
        break;
      case Action::kDamaged:
        found = Recovery::kDamaged;
        break;
      case Action::kMissing:
        found = Recovery::kMissing;
        break;
    }
  }
  int c = close_journal(j);
  if (e == 0) e = c;
  if (e == 0 && remove) e = remove_journal_durably(j);
  if (e != 0) set_error(e);
  return found;
}

void finish_recovery() {
  Journal& j = g_journal;
  if (error_pending() || j.file == kNoHandle) return;
  int e = cut_durably(j.dictionary, j.old_length);
  int c = close_journal(j);
  if (e == 0) e = c;
  if (e == 0) e = remove_journal_durably(j);
  if (e != 0) set_error(e);
}

void begin_journal(Handle dictionary, std::string_view dictionary_name,
                   std::int64_t most_inserted, std::string* journal_path) {
  if (error_pending()) return;
  Journal& j = g_journal;
  FileId id;
  if (int e = open_journal_directory(dictionary, dictionary_name, &j, &id)) {
    set_error(e);
    return;
  }
  *journal_path = j.path;
  // The journal has its name only once the header naming the dictionary is
  // durable in it.
  Header header;
  header.id = id;
  store_header(j.head, header);
  if (int e = plat_create_entry(j.directory, j.name, j.head, kHeaderSize, &j.file, &j.id)) {
    set_error(e);
    return;
  }
  int e = write_journal_durably(dictionary, j, most_inserted, &header);
  if (e == 0) e = plat_sync_entries(j.directory);
  if (e != 0) {
    // The dictionary is untouched; a journal that is left all the same is
    // never complete, or holds its present bytes, and either way is harmless.
    plat_ignore_interrupts();
    plat_clear_interrupt();
    close_journal(j);
    remove_journal_durably(j);
    set_error(e);
    return;
  }
  j.old_length = header.old_length;
  j.active = true;
  // The stamp: from here on the dictionary is one in the middle of a rewrite.
  e = write_stamp(dictionary, id, header.stamp, j.path);
  if (e != 0) set_error(e);
}

Commit commit_journal(std::int64_t new_end) {
  Journal& j = g_journal;
  if (error_pending() || !j.active) return Commit::kDone;
  if (int e = plat_sync_data(j.dictionary)) {
    set_error(e);
    return Commit::kDone;
  }
  // A Ctrl-C noted up to here still puts the old bytes back; from here on the
  // run goes to its end.
  plat_ignore_interrupts();
  if (plat_interrupted()) {
    set_error(kErrInterrupted);
    return Commit::kDone;
  }
  std::int64_t final_length = new_end > j.old_length ? new_end : j.old_length;
  unsigned char record[kCommitRecordSize];
  store_commit_record(record, j.head, final_length);
  j.marking = true;
  int e = write_at(j.file, std::int64_t(kFinalLengthAt), record, sizeof record);
  if (e == 0) e = plat_sync_data(j.file);
  if (e != 0) {
    set_error(e);
    return Commit::kDone;
  }
  // The new contents stand, and the run is a success: what is left is
  // tidying, and what fails there is the next run's to finish.  The journal's
  // bytes are durable: a failed close does not keep it.
  j.active = false;
  bool kept = cut_durably(j.dictionary, final_length) != 0;
  close_journal(j);
  if (!kept) kept = plat_remove_entry(j.directory, j.name, j.id) != 0;
  // A removal that is not durable may bring the journal back after a power
  // loss; the next run then finishes it again, with nothing left to cut.
  if (!kept) plat_sync_entries(j.directory);
  close_directory(j);
  return kept ? Commit::kJournalKept : Commit::kDone;
}

void roll_back_and_stop_on_error(Location where) {
  if (!error_pending()) return;
  // Taken here, not through open_result(), which would stop at once on an
  // interrupt and leave the dictionary half rewritten.
  int number = take_error();
  Journal& j = g_journal;
  if (j.active) {
    plat_ignore_interrupts();
    plat_clear_interrupt();
    j.active = false;
    // On a failure the journal stays, and the next run restores from it.
    roll_back_and_remove_journal(j);
  }
  fatal_stop(number, where);
}

}  // namespace telvarn
