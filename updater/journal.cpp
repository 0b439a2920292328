#include "updater/journal.h"

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "common/textfile.h"
#include "common/wordwise.h"

namespace telvarn {

namespace {

inline constexpr char kHeaderMark[] = "TELVARN JOURNAL\x1a";
inline constexpr std::size_t kHeaderMarkSize = 16;
inline constexpr std::size_t kHeaderSize = 64;
// The header's fields after the mark, as offsets.
inline constexpr std::size_t kDeviceAt = 16;
inline constexpr std::size_t kInodeAt = 24;
inline constexpr std::size_t kStampAt = 32;
inline constexpr std::size_t kOldLengthAt = 40;
inline constexpr std::size_t kFinalLengthAt = 48;  // not in the checksum
inline constexpr std::size_t kCheckedHeaderSize = kFinalLengthAt;
// The trailer's mark tells which checksum the journal holds: the serial one
// of the journals written before, still read, or the laned one written now.
inline constexpr char kSerialTrailerMark[] = "TVJNL002";
inline constexpr char kTrailerMark[] = "TVJNL003";
inline constexpr std::size_t kMarkSize = 8;
inline constexpr std::size_t kTrailerSize = 3 * 8;
// The old bytes move in large pieces: the journal costs a copy of the file,
// not a call per line.
inline constexpr std::size_t kCopySize = 1 << 18;
// The stamp length is a multiple of this, and well past the new contents.
inline constexpr std::int64_t kStampUnit = 4096;

static_assert(sizeof kHeaderMark == kHeaderMarkSize + 1);
static_assert(sizeof kTrailerMark == kMarkSize + 1);
static_assert(sizeof kSerialTrailerMark == kMarkSize + 1);

// Static on purpose: the copy's buffer needs no allocation, which can fail.
unsigned char g_copy[kCopySize];

// The journal of the rewrite going on, or of the recovery going on.  Its
// paths are made before anything is overwritten, so that putting the old
// bytes back allocates nothing (memory may be what ran out).
struct Journal {
  std::string path;
  std::string directory;
  Handle file = kNoHandle;  // the journal, open for reading and writing
  Handle dictionary = kNoHandle;
  std::int64_t old_length = 0;
  bool active = false;   // the dictionary may be overwritten: roll back on errors
  bool marking = false;  // the final length may have reached the journal
};

// One for the run, at file scope on purpose: the error check of the rewrite
// and the handler of exhausted memory put the old bytes back from wherever
// the failure came, and are handed nothing.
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

// The checksum of the old bytes in the journals written now: the same mix
// in four lanes, the k-th 8-byte word of every 32 going to lane k, so that
// the four multiplications of a step do not wait on one another; at the end
// the lanes, the leftover bytes and the length go into one state.  Fed in
// pieces of any size.
inline constexpr std::size_t kLanes = 4;
inline constexpr std::size_t kStride = 8 * kLanes;

struct LaneChecksum {
  std::uint64_t lane[kLanes] = {0xcbf29ce484222325u, 0x84222325cbf29ce4u,
                                0x9e3779b97f4a7c15u, 0x7f4a7c159e3779b9u};
  unsigned char partial[kStride] = {};
  std::size_t partial_bytes = 0;
  std::uint64_t length = 0;
};

void mix_lanes(LaneChecksum& c, const unsigned char* p) {
  for (std::size_t k = 0; k < kLanes; ++k) {
    std::uint64_t& s = c.lane[k];
    s ^= load_le64(p + 8 * k);
    s *= 0x9e3779b97f4a7c15u;
    s ^= s >> 32;
  }
}

void add_bytes(LaneChecksum& c, const unsigned char* p, std::size_t n) {
  c.length += n;
  if (c.partial_bytes != 0) {
    std::size_t take = std::min(n, kStride - c.partial_bytes);
    std::memcpy(c.partial + c.partial_bytes, p, take);
    c.partial_bytes += take;
    p += take;
    n -= take;
    if (c.partial_bytes < kStride) return;
    mix_lanes(c, c.partial);
    c.partial_bytes = 0;
  }
  for (; n >= kStride; n -= kStride, p += kStride) mix_lanes(c, p);
  std::memcpy(c.partial, p, n);
  c.partial_bytes = n;
}

std::uint64_t checksum_value(const LaneChecksum& c) {
  Checksum all;
  for (std::uint64_t s : c.lane) mix(all, s);
  add_bytes(all, c.partial, c.partial_bytes);
  mix(all, c.length);
  return checksum_value(all);
}

// A journal's checksum of either kind.
struct JournalSum {
  bool laned = true;
  Checksum serial;
  LaneChecksum lanes;
};

void add_bytes(JournalSum& c, const unsigned char* p, std::size_t n) {
  if (c.laned)
    add_bytes(c.lanes, p, n);
  else
    add_bytes(c.serial, p, n);
}

std::uint64_t checksum_value(const JournalSum& c) {
  return c.laned ? checksum_value(c.lanes) : checksum_value(c.serial);
}

// The LF bytes among the n at p that do not follow a CR; `previous` is the
// byte before p (0 for none).  Sixteen bytes at a time where the processor
// allows: the LF lanes less those right after a CR lane.
std::int64_t bare_line_feeds(const unsigned char* p, std::size_t n, unsigned char previous) {
  std::int64_t count = 0;
  std::size_t i = 0;
#if defined(__SSE2__)
  using namespace wordwise;
  unsigned after_cr = previous == kCR;
  for (; i + 16 <= n; i += 16) {
    Lanes v = load16(p + i);
    unsigned line_feeds = lane_mask(equal_lanes(v, kLF));
    unsigned returns = lane_mask(equal_lanes(v, kCR));
    unsigned bare = line_feeds & ~(returns << 1 | after_cr);
    if (bare != 0) count += std::popcount(bare);
    after_cr = returns >> 15;
  }
  if (i > 0) previous = p[i - 1];
#endif
  for (; i < n; ++i) {
    count += p[i] == kLF && previous != kCR;
    previous = p[i];
  }
  return count;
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

struct Header {
  FileId id;
  std::int64_t stamp = 0;
  std::int64_t old_length = 0;
  std::int64_t final_length = 0;
};

void store_header(unsigned char* p, const Header& h) {
  std::memset(p, 0, kHeaderSize);
  std::memcpy(p, kHeaderMark, kHeaderMarkSize);
  store_le64(p + kDeviceAt, h.id.device);
  store_le64(p + kInodeAt, h.id.inode);
  store_le64(p + kStampAt, std::uint64_t(h.stamp));
  store_le64(p + kOldLengthAt, std::uint64_t(h.old_length));
  store_le64(p + kFinalLengthAt, std::uint64_t(h.final_length));
}

void load_header(const unsigned char* p, Header* h) {
  h->id.device = load_le64(p + kDeviceAt);
  h->id.inode = load_le64(p + kInodeAt);
  h->stamp = std::int64_t(load_le64(p + kStampAt));
  h->old_length = std::int64_t(load_le64(p + kOldLengthAt));
  h->final_length = std::int64_t(load_le64(p + kFinalLengthAt));
}

// The journal's name for a file: its device and inode in hex.
std::string journal_name(const FileId& id) {
  char name[64];
  std::snprintf(name, sizeof name, "TELVARN-%llx-%llx.JNL",
                static_cast<unsigned long long>(id.device),
                static_cast<unsigned long long>(id.inode));
  return name;
}

int locate_journal(Handle dictionary, std::string_view dictionary_name,
                   Journal* j, FileId* id) {
  if (int e = plat_file_id(dictionary, id)) return e;
  if (int e = plat_real_directory(dictionary_name, &j->directory)) return e;
  j->path = j->directory;
  if (j->path != "/") j->path += '/';
  j->path += journal_name(*id);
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

// The stamp length for a dictionary of `old_length` bytes with `line_feeds`
// LF bytes not after a CR.  The new contents are at most: every line without
// a CR given one (one byte per such LF), the line after the last LF given CR LF, every inserted word two
// bytes more than it took in the list, and the end mark; a chunk and more
// is added to that, and it is rounded up.
std::int64_t stamp_length(std::int64_t old_length, std::int64_t line_feeds,
                          std::int64_t most_inserted) {
  std::int64_t most = old_length + line_feeds + 2 * most_inserted + 4 * kStampUnit;
  return (most / kStampUnit + 1) * kStampUnit;
}

// Writes the header, the old bytes of `dictionary` and the trailer into the
// new journal, then makes the journal's bytes durable.  The header comes
// last: until then the journal starts with 0 bytes, the sign of one never
// written.
int write_journal(Handle dictionary, Handle journal, std::int64_t most_inserted,
                  Header* header) {
  unsigned char head[kHeaderSize] = {};
  if (int e = plat_write(journal, head, kHeaderSize)) return e;
  if (int e = plat_seek(dictionary, 0)) return e;
  std::int64_t old_length = 0, line_feeds = 0;
  JournalSum sum;
  if (int e = copy_bytes(dictionary, journal, -1, &sum, &old_length, &line_feeds))
    return e;
  header->old_length = old_length;
  header->stamp = stamp_length(old_length, line_feeds, most_inserted);
  header->final_length = 0;
  store_header(head, *header);
  // The checksum takes the old bytes, then the header's fields.
  add_bytes(sum, head, kCheckedHeaderSize);
  unsigned char trailer[kTrailerSize];
  std::memcpy(trailer, kTrailerMark, kMarkSize);
  store_le64(trailer + 8, std::uint64_t(old_length));
  store_le64(trailer + 16, checksum_value(sum));
  if (int e = plat_write(journal, trailer, kTrailerSize)) return e;
  if (int e = write_at(journal, 0, head, kHeaderSize)) return e;
  return plat_sync(journal);
}

// What a journal file holds, looked at without trusting it.
struct Examined {
  bool never_written = false;  // empty, or 0 bytes where the header goes
  bool ours = false;           // the header's mark is there
  Header header;
  bool complete = false;       // trailer, lengths and checksum hold
};

int examine_journal(Handle journal, Examined* x) {
  *x = Examined{};
  std::int64_t size = 0;
  if (int e = plat_size(journal, &size)) return e;
  unsigned char head[kHeaderSize];
  std::size_t got = 0;
  if (int e = read_at(journal, 0, head, kHeaderSize, &got)) return e;
  bool zero = true;
  for (std::size_t i = 0; i < got; ++i) zero = zero && head[i] == 0;
  if (zero) {
    x->never_written = true;
    return 0;
  }
  if (got < kHeaderSize || std::memcmp(head, kHeaderMark, kHeaderMarkSize) != 0)
    return 0;
  x->ours = true;
  load_header(head, &x->header);
  std::int64_t old_length = x->header.old_length;
  if (old_length < 0 ||
      size != std::int64_t(kHeaderSize) + old_length + std::int64_t(kTrailerSize))
    return 0;
  unsigned char trailer[kTrailerSize];
  if (int e = read_at(journal, size - std::int64_t(kTrailerSize), trailer,
                      kTrailerSize, &got))
    return e;
  if (got != kTrailerSize || load_le64(trailer + 8) != std::uint64_t(old_length)) return 0;
  JournalSum sum;
  if (std::memcmp(trailer, kSerialTrailerMark, kMarkSize) == 0)
    sum.laned = false;
  else if (std::memcmp(trailer, kTrailerMark, kMarkSize) != 0)
    return 0;
  std::int64_t read = 0;
  if (int e = plat_seek(journal, std::int64_t(kHeaderSize))) return e;
  if (int e = copy_bytes(journal, kNoHandle, old_length, &sum, &read)) return e;
  add_bytes(sum, head, kCheckedHeaderSize);
  x->complete = read == old_length && checksum_value(sum) == load_le64(trailer + 16);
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

// Puts the old bytes back at offset 0 and makes them durable; the length is
// left as it is (the caller cuts it).
int put_old_bytes_back(Handle journal, Handle dictionary, std::int64_t length) {
  if (int e = plat_seek(journal, std::int64_t(kHeaderSize))) return e;
  if (int e = plat_seek(dictionary, 0)) return e;
  std::int64_t copied = 0;
  if (int e = copy_bytes(journal, dictionary, length, nullptr, &copied)) return e;
  if (copied != length) return kErrDiskFull;  // not reached: the journal was checked
  return plat_sync_data(dictionary);
}

// Cuts the dictionary to `length` and makes that durable.
int cut_to(Handle dictionary, std::int64_t length) {
  if (int e = plat_truncate(dictionary, length)) return e;
  return plat_sync(dictionary);
}

// Removes the journal and makes the removal durable.
int remove_journal(const Journal& j) {
  if (int e = plat_remove_host(j.path)) return e;
  return plat_sync_directory(j.directory);
}

int close_journal(Journal& j) {
  if (j.file == kNoHandle) return 0;
  int e = plat_close(j.file);
  j.file = kNoHandle;
  return e;
}

int roll_back(Journal& j) {
  if (j.marking) {
    // The final length may be in the journal: it goes first, or the next run
    // would finish the commit over the old bytes put back.
    unsigned char zero[8] = {};
    if (int e = write_at(j.file, std::int64_t(kFinalLengthAt), zero, sizeof zero)) return e;
    if (int e = plat_sync_data(j.file)) return e;
  }
  if (int e = put_old_bytes_back(j.file, j.dictionary, j.old_length)) return e;
  if (int e = cut_to(j.dictionary, j.old_length)) return e;
  int e = close_journal(j);
  if (e != 0) return e;
  return remove_journal(j);
}

// The stamp's last block, which names the journal, so that a name of the
// dictionary in another directory (a hard link) finds it too: the mark
// "TELVARN JOURNAL AT" and 0x1A, 0x00; the device, the inode, the stamp
// length and the path's length; a checksum of those and the path; the path.
inline constexpr char kPointerMark[] = "TELVARN JOURNAL AT\x1a";
inline constexpr std::size_t kPointerMarkSize = 20;
inline constexpr std::size_t kPointerSize = std::size_t(kStampUnit);
inline constexpr std::size_t kPointerHead = kPointerMarkSize + 5 * 8;
static_assert(sizeof kPointerMark == kPointerMarkSize);

// Static on purpose, like the copy's buffer: no allocation.
unsigned char g_pointer[kPointerSize];

std::uint64_t pointer_checksum(const unsigned char* block, std::size_t path_length) {
  Checksum sum;
  add_bytes(sum, block, kPointerMarkSize + 4 * 8);
  add_bytes(sum, block + kPointerHead, path_length);
  return checksum_value(sum);
}

// Writes the stamp: the dictionary lengthened to the stamp length, its last
// block naming the journal (when the path fits), made durable.
int write_stamp(Handle dictionary, const Journal& j, const Header& h) {
  std::size_t n = j.path.size();
  if (n > kPointerSize - kPointerHead) return cut_to(dictionary, h.stamp);
  std::memset(g_pointer, 0, kPointerSize);
  std::memcpy(g_pointer, kPointerMark, kPointerMarkSize);
  store_le64(g_pointer + kPointerMarkSize, h.id.device);
  store_le64(g_pointer + kPointerMarkSize + 8, h.id.inode);
  store_le64(g_pointer + kPointerMarkSize + 16, std::uint64_t(h.stamp));
  store_le64(g_pointer + kPointerMarkSize + 24, n);
  std::memcpy(g_pointer + kPointerHead, j.path.data(), n);
  store_le64(g_pointer + kPointerMarkSize + 32, pointer_checksum(g_pointer, n));
  if (int e = write_at(dictionary, h.stamp - std::int64_t(kPointerSize), g_pointer, kPointerSize))
    return e;
  return plat_sync(dictionary);
}

// The journal that a stamped dictionary names, if its last block holds a
// sound pointer for this very file and length: its path into *path.
int read_stamp(Handle dictionary, const FileId& id, std::string* path, bool* found) {
  *found = false;
  std::int64_t size = 0;
  if (int e = plat_size(dictionary, &size)) return e;
  if (size < std::int64_t(kPointerSize) || size % kStampUnit != 0) return 0;
  std::size_t got = 0;
  if (int e = read_at(dictionary, size - std::int64_t(kPointerSize), g_pointer, kPointerSize, &got))
    return e;
  if (got != kPointerSize || std::memcmp(g_pointer, kPointerMark, kPointerMarkSize) != 0) return 0;
  std::uint64_t n = load_le64(g_pointer + kPointerMarkSize + 24);
  if (load_le64(g_pointer + kPointerMarkSize) != id.device ||
      load_le64(g_pointer + kPointerMarkSize + 8) != id.inode ||
      load_le64(g_pointer + kPointerMarkSize + 16) != std::uint64_t(size) || n == 0 ||
      n > kPointerSize - kPointerHead ||
      load_le64(g_pointer + kPointerMarkSize + 32) != pointer_checksum(g_pointer, std::size_t(n)))
    return 0;
  path->assign(reinterpret_cast<const char*>(g_pointer + kPointerHead), std::size_t(n));
  *found = true;
  return 0;
}

}  // namespace

Recovery recover_journal(Handle dictionary, std::string_view dictionary_name,
                         std::string* journal_path) {
  if (error_pending()) return Recovery::kNothing;
  Journal& j = g_journal;
  FileId id;
  if (int e = locate_journal(dictionary, dictionary_name, &j, &id)) {
    set_error(e);
    return Recovery::kNothing;
  }
  *journal_path = j.path;
  int e = plat_open_host(j.path, &j.file);
  if (e == kErrFileNotFound) {
    // Not beside this name: a run through a name in another directory may
    // have left it, and the dictionary's stamp then says where.
    std::string named;
    bool found = false;
    e = read_stamp(dictionary, id, &named, &found);
    if (e == 0 && found && named != j.path) {
      j.path = named;
      std::size_t slash = named.rfind('/');
      j.directory = slash == 0 ? std::string("/") : named.substr(0, slash);
      *journal_path = j.path;
      e = plat_open_host(j.path, &j.file);
    } else if (e == 0) {
      e = kErrFileNotFound;
    }
  }
  if (e == kErrFileNotFound) return Recovery::kNothing;
  if (e != 0) {
    set_error(e);
    return Recovery::kNothing;
  }
  Examined x;
  std::int64_t size = 0;
  e = examine_journal(j.file, &x);
  if (e == 0) e = plat_size(dictionary, &size);
  Recovery found = Recovery::kNothing;
  bool remove = false;
  const Header& h = x.header;
  if (e != 0) {
    // Nothing is decided: the journal stays.
  } else if (x.never_written) {
    remove = true;  // the dictionary was not touched before its header was durable
  } else if (!x.ours || !(h.id == id)) {
    found = Recovery::kForeign;
  } else if (h.final_length != 0) {
    // The new contents were durable: the commit is finished, not undone.
    if (size == h.stamp) e = cut_to(dictionary, h.final_length);
    if (size == h.stamp || size == h.final_length) remove = true;
    else found = Recovery::kForeign;
  } else if (size == h.stamp) {
    // In the middle of the rewrite.
    if (!x.complete) {
      found = Recovery::kDamaged;
    } else {
      e = put_old_bytes_back(j.file, dictionary, h.old_length);
      if (e == 0) {
        j.old_length = h.old_length;
        found = Recovery::kRestored;
      }
    }
  } else if (!x.complete) {
    remove = true;  // never complete: the stamp, and any overwrite, came after it
  } else if (size >= h.old_length) {
    // Complete, but the stamp is not: either it was cut short, and the old
    // bytes are all there, or this is another file in the same place.
    bool same = false;
    e = same_as_old_bytes(j.file, dictionary, h.old_length, &same);
    if (e == 0 && same) {
      if (size != h.old_length) e = cut_to(dictionary, h.old_length);
      remove = true;
    } else if (e == 0) {
      found = Recovery::kForeign;
    }
  } else {
    found = Recovery::kForeign;
  }
  if (found == Recovery::kRestored) return found;  // the journal stays open
  int c = close_journal(j);
  if (e == 0) e = c;
  if (e == 0 && remove) e = remove_journal(j);
  if (e != 0) set_error(e);
  return found;
}

void finish_recovery() {
  Journal& j = g_journal;
  if (error_pending() || j.file == kNoHandle) return;
  int e = cut_to(j.dictionary, j.old_length);
  int c = close_journal(j);
  if (e == 0) e = c;
  if (e == 0) e = remove_journal(j);
  if (e != 0) set_error(e);
}

void begin_journal(Handle dictionary, std::string_view dictionary_name,
                   std::int64_t most_inserted) {
  if (error_pending()) return;
  Journal& j = g_journal;
  FileId id;
  if (int e = locate_journal(dictionary, dictionary_name, &j, &id)) {
    set_error(e);
    return;
  }
  if (int e = plat_create_exclusive(j.path, &j.file)) {
    set_error(e);
    return;
  }
  Header header;
  header.id = id;
  int e = write_journal(dictionary, j.file, most_inserted, &header);
  if (e == 0) e = plat_sync_directory(j.directory);
  if (e != 0) {
    // The dictionary is untouched; a journal that is left all the same is
    // never complete, or holds its present bytes, and either way is harmless.
    plat_ignore_interrupts();
    plat_clear_interrupt();
    close_journal(j);
    remove_journal(j);
    set_error(e);
    return;
  }
  j.old_length = header.old_length;
  j.active = true;
  // The stamp: from here on the dictionary is one in the middle of a rewrite.
  e = write_stamp(dictionary, j, header);
  if (e != 0) set_error(e);
}

void commit_journal(std::int64_t new_end) {
  Journal& j = g_journal;
  if (error_pending() || !j.active) return;
  if (int e = plat_sync_data(j.dictionary)) {
    set_error(e);
    return;
  }
  // A Ctrl-C noted up to here still puts the old bytes back; from here on the
  // run goes to its end.
  plat_ignore_interrupts();
  if (plat_interrupted()) {
    set_error(kErrInterrupted);
    return;
  }
  std::int64_t final_length = new_end > j.old_length ? new_end : j.old_length;
  unsigned char field[8];
  store_le64(field, std::uint64_t(final_length));
  j.marking = true;
  int e = write_at(j.file, std::int64_t(kFinalLengthAt), field, sizeof field);
  if (e == 0) e = plat_sync_data(j.file);
  if (e != 0) {
    set_error(e);
    return;
  }
  // The new contents stand: what is left is tidying, and a failure there
  // leaves the journal for the next run to finish with.
  j.active = false;
  e = cut_to(j.dictionary, final_length);
  // The journal's bytes are durable: a failed close does not keep it.
  int c = close_journal(j);
  if (e == 0) e = remove_journal(j);
  if (e == 0) e = c;
  if (e != 0) set_error(e);
}

void check_rewrite(Location where) {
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
    roll_back(j);
  }
  fatal_stop(number, where);
}

}  // namespace telvarn
