#include "updater/journal.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "common/textfile.h"

namespace telvarn {

namespace {

inline constexpr char kJournalMark[] = "TVJNL001";
inline constexpr std::size_t kMarkSize = 8;
inline constexpr std::size_t kTrailerSize = 3 * 8;
inline constexpr std::string_view kJournalExtension = ".JNL";
// The old bytes move in large pieces: the journal costs a copy of the file,
// not a call per line.
inline constexpr std::size_t kCopySize = 1 << 20;

static_assert(sizeof kJournalMark == kMarkSize + 1);

unsigned char g_copy[kCopySize];

// The journal of the rewrite going on; active from the moment the old bytes
// are durable until the journal is removed.
struct Journal {
  std::string path;
  Handle dictionary = kNoHandle;
  std::int64_t old_length = 0;
  bool active = false;
};

Journal g_journal;

// A checksum of a byte stream, fed in pieces of any size: 8-byte words mixed
// into a 64-bit state, then the leftover bytes and the length.
struct Checksum {
  std::uint64_t state = 0xcbf29ce484222325u;
  std::uint64_t partial = 0;
  unsigned partial_bytes = 0;
  std::uint64_t length = 0;
};

void mix(Checksum& c, std::uint64_t word) {
  c.state ^= word;
  c.state *= 0x9e3779b97f4a7c15u;
  c.state ^= c.state >> 32;
}

std::uint64_t load_le64(const unsigned char* p) {
  std::uint64_t w = 0;
  for (int i = 7; i >= 0; --i) w = (w << 8) | p[i];
  return w;
}

void store_le64(unsigned char* p, std::uint64_t w) {
  for (int i = 0; i < 8; ++i) p[i] = static_cast<unsigned char>(w >> (8 * i));
}

void add_bytes(Checksum& c, const unsigned char* p, std::size_t n) {
  c.length += n;
  while (n > 0 && c.partial_bytes != 0) {
    c.partial |= std::uint64_t(*p++) << (8 * c.partial_bytes);
    --n;
    if (++c.partial_bytes == 8) {
      mix(c, c.partial);
      c.partial = 0;
      c.partial_bytes = 0;
    }
  }
  for (; n >= 8; n -= 8, p += 8) mix(c, load_le64(p));
  for (; n > 0; --n) c.partial |= std::uint64_t(*p++) << (8 * c.partial_bytes++);
}

std::uint64_t checksum_value(Checksum c) {
  mix(c, c.partial ^ (std::uint64_t(c.partial_bytes) << 56));
  mix(c, c.length);
  return c.state;
}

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

// Copies from `from`'s position to `to`'s position (`to` kNoHandle: only
// reads), up to `limit` bytes or, with limit < 0, up to the physical end.
int copy_bytes(Handle from, Handle to, std::int64_t limit, Checksum* sum,
               std::int64_t* copied) {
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
    if (to != kNoHandle) {
      if (int e = plat_write(to, g_copy, got)) return e;
    }
    *copied += std::int64_t(got);
    if (got < want) return 0;  // read_fully found the physical end
  }
}

// Writes the old bytes of `dictionary` and the trailer into the new journal
// `journal`, then makes the journal's bytes durable.
int write_journal(Handle dictionary, Handle journal, std::int64_t* old_length) {
  if (int e = plat_seek(dictionary, 0)) return e;
  Checksum sum;
  if (int e = copy_bytes(dictionary, journal, -1, &sum, old_length)) return e;
  unsigned char trailer[kTrailerSize];
  std::memcpy(trailer, kJournalMark, kMarkSize);
  store_le64(trailer + 8, std::uint64_t(*old_length));
  store_le64(trailer + 16, checksum_value(sum));
  if (int e = plat_write(journal, trailer, kTrailerSize)) return e;
  return plat_sync(journal);
}

// Looks at a journal: *complete when its trailer, length and checksum hold,
// with the old length in *length.
int examine_journal(Handle journal, bool* complete, std::int64_t* length) {
  *complete = false;
  std::int64_t size = 0;
  if (int e = plat_size(journal, &size)) return e;
  if (size < std::int64_t(kTrailerSize)) return 0;
  if (int e = plat_seek(journal, size - std::int64_t(kTrailerSize))) return e;
  unsigned char trailer[kTrailerSize];
  std::size_t got = 0;
  if (int e = read_fully(journal, trailer, kTrailerSize, &got)) return e;
  if (got != kTrailerSize || std::memcmp(trailer, kJournalMark, kMarkSize) != 0)
    return 0;
  std::uint64_t stated = load_le64(trailer + 8);
  if (stated != std::uint64_t(size) - kTrailerSize) return 0;
  if (int e = plat_seek(journal, 0)) return e;
  Checksum sum;
  std::int64_t read = 0;
  if (int e = copy_bytes(journal, kNoHandle, std::int64_t(stated), &sum, &read))
    return e;
  *complete = read == std::int64_t(stated) &&
              checksum_value(sum) == load_le64(trailer + 16);
  *length = std::int64_t(stated);
  return 0;
}

// Puts the old bytes back: written at offset 0, the file cut to the old
// length (the rewrite never shortens it), then made durable.
int restore_from(Handle journal, Handle dictionary, std::int64_t length) {
  if (int e = plat_seek(journal, 0)) return e;
  if (int e = plat_seek(dictionary, 0)) return e;
  std::int64_t copied = 0;
  if (int e = copy_bytes(journal, dictionary, length, nullptr, &copied)) return e;
  if (copied != length) return kErrDiskFull;  // not reached: the journal was checked
  if (int e = plat_truncate(dictionary, length)) return e;
  return plat_sync(dictionary);
}

int roll_back(const Journal& j) {
  Handle h = kNoHandle;
  if (int e = plat_open_host(j.path, &h)) return e;
  int e = restore_from(h, j.dictionary, j.old_length);
  int c = plat_close(h);
  if (e == 0) e = c;
  if (e != 0) return e;
  return plat_remove_host(j.path);
}

// After a failed removal: is the journal still there?  When in doubt, yes.
bool journal_remains(const std::string& path) {
  Handle h = kNoHandle;
  int e = plat_open_host(path, &h);
  if (e == kErrFileNotFound) return false;
  if (e == 0) plat_close(h);  // only a probe: its result says nothing more
  return true;
}

}  // namespace

std::string journal_path(std::string_view dictionary_name) {
  return plat_host_path(dictionary_name) + std::string(kJournalExtension);
}

bool recover_journal(Handle dictionary, std::string_view dictionary_name) {
  if (error_pending()) return false;
  std::string path = journal_path(dictionary_name);
  Handle h = kNoHandle;
  int e = plat_open_host(path, &h);
  if (e == kErrFileNotFound) return false;
  if (e != 0) {
    set_error(e);
    return false;
  }
  bool complete = false;
  std::int64_t length = 0;
  e = examine_journal(h, &complete, &length);
  if (e == 0 && complete) e = restore_from(h, dictionary, length);
  int c = plat_close(h);
  if (e == 0) e = c;
  // Removed only once the dictionary holds the old bytes again.
  if (e == 0) e = plat_remove_host(path);
  if (e != 0) {
    set_error(e);
    return false;
  }
  return complete;
}

void begin_journal(Handle dictionary, std::string_view dictionary_name) {
  if (error_pending()) return;
  std::string path = journal_path(dictionary_name);
  Handle h = kNoHandle;
  if (int e = plat_create_exclusive(path, &h)) {
    set_error(e);
    return;
  }
  std::int64_t old_length = 0;
  int e = write_journal(dictionary, h, &old_length);
  int c = plat_close(h);
  if (e == 0) e = c;
  if (e == 0) e = plat_sync_directory_of(path);
  if (e != 0) {
    // The dictionary is untouched; a journal that is left all the same holds
    // its present bytes, or is incomplete, and either way is harmless.
    plat_ignore_interrupts();
    plat_clear_interrupt();
    plat_remove_host(path);
    set_error(e);
    return;
  }
  g_journal = Journal{path, dictionary, old_length, true};
}

void commit_journal() {
  if (error_pending() || !g_journal.active) return;
  if (int e = plat_sync(g_journal.dictionary)) {
    set_error(e);
    return;
  }
  // A Ctrl-C noted up to here still puts the old bytes back.
  if (plat_interrupted()) {
    set_error(kErrInterrupted);
    return;
  }
  int e = plat_remove_host(g_journal.path);
  // Once the journal is gone the new contents stand, even if the removal
  // could not be made durable: a journal that comes back holds the old bytes.
  if (e == 0 || !journal_remains(g_journal.path)) g_journal.active = false;
  if (e != 0) set_error(e);
}

void check_rewrite(Location where) {
  if (!error_pending()) return;
  // Taken here, not through open_result(), which would stop at once on an
  // interrupt and leave the dictionary half rewritten.
  int number = g_pending_error;
  g_pending_error = 0;
  if (g_journal.active) {
    plat_ignore_interrupts();
    plat_clear_interrupt();
    // On a failure the journal stays, and the next run restores from it.
    roll_back(g_journal);
    g_journal.active = false;
  }
  fatal_stop(number, where);
}

}  // namespace telvarn
