/*
 * Turns the journal's name, header, commit record and trailer into bytes, and the last three back
 * into fields, in buffers the caller supplies. The loaders only decode and reject nothing, so
 * marks, lengths and checksums are the caller's to check before it acts on a field. A JournalSum
 * feeds one of two checksums by its laned flag, which must be settled before the first byte goes
 * in. The laned sum gathers bytes into whole strides, mixes those across its lanes, and folds the
 * lanes into one Checksum at the end.
 */
#include "updater/journal_format.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace telvarn {

namespace {

// The k-th 8-byte word of every kStride bytes goes to lane k.
void mix_lanes(LaneChecksum& c, const unsigned char* p) {
  for (std::size_t k = 0; k < kLanes; ++k) {
    std::uint64_t& s = c.lane[k];
    s ^= load_le64(p + 8 * k);
    s *= 0x9e3779b97f4a7c15u;
    // A product carries only upwards; folding the high half down lets high input bits reach the
    // low ones.
    s ^= s >> 32;
  }
}

void add_bytes(LaneChecksum& c, const unsigned char* p, std::size_t n) {
  c.length += n;
  if (c.partial_bytes != 0) {
    // Topping up the held bytes first makes the sum independent of how the input is cut: with 10
    // held and 60 new, 22 complete a stride, 32 go straight in and 6 are kept.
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

// At the end the lanes, the leftover bytes and the length go into one state.
std::uint64_t checksum_value(const LaneChecksum& c) {
  Checksum all;
  for (std::uint64_t s : c.lane) mix(all, s);
  add_bytes(all, c.partial, c.partial_bytes);
  mix(all, c.length);
  return checksum_value(all);
}

}  // namespace

void name_journal(const FileId& id, char* name) {
  // At most 45 characters and the terminating zero, with 16 hex digits for each number.
  std::snprintf(name, kJournalNameSize, "TELVARN-%llx-%llx.JNL",
                static_cast<unsigned long long>(id.device),
                static_cast<unsigned long long>(id.inode));
}

void store_header(unsigned char* p, const Header& h) {
  // This also leaves the commit record 0; the final length and commit sum in h are not stored.
  std::memset(p, 0, kHeaderSize);
  std::memcpy(p, kHeaderMark, kHeaderMarkSize);
  store_le64(p + kDeviceAt, h.id.device);
  store_le64(p + kInodeAt, h.id.inode);
  store_le64(p + kStampAt, std::uint64_t(h.stamp));
  store_le64(p + kOldLengthAt, std::uint64_t(h.old_length));
}

bool has_header_mark(const unsigned char* p) {
  return std::memcmp(p, kHeaderMark, kHeaderMarkSize) == 0;
}

void load_header(const unsigned char* p, Header* h) {
  h->id.device = load_le64(p + kDeviceAt);
  h->id.inode = load_le64(p + kInodeAt);
  h->stamp = std::int64_t(load_le64(p + kStampAt));
  h->old_length = std::int64_t(load_le64(p + kOldLengthAt));
  h->final_length = std::int64_t(load_le64(p + kFinalLengthAt));
  h->commit_sum = load_le64(p + kCommitSumAt);
}

std::uint64_t commit_checksum(const unsigned char* head, std::int64_t final_length) {
  // The final length comes from the argument, never from head, so the sum is the same before and
  // after the record is written there.
  unsigned char covered[kFinalLengthAt + 8];
  std::memcpy(covered, head, kFinalLengthAt);
  store_le64(covered + kFinalLengthAt, std::uint64_t(final_length));
  return checksum_of(covered, sizeof covered);
}

void store_commit_record(unsigned char* p, const unsigned char* head, std::int64_t final_length) {
  store_le64(p, std::uint64_t(final_length));
  store_le64(p + 8, commit_checksum(head, final_length));
}

void store_trailer(unsigned char* p, std::int64_t old_length, std::uint64_t checksum) {
  std::memcpy(p, kTrailerMark, kMarkSize);
  store_le64(p + 8, std::uint64_t(old_length));
  store_le64(p + 16, checksum);
}

void load_trailer(const unsigned char* p, Trailer* t) {
  t->format = std::memcmp(p, kTrailerMark, kMarkSize) == 0           ? Format::kCurrent
              : std::memcmp(p, kUncheckedCommitMark, kMarkSize) == 0 ? Format::kUncheckedCommit
              : std::memcmp(p, kOneLaneMark, kMarkSize) == 0         ? Format::kOneLane
                                                                     : Format::kUnknown;
  t->old_length = load_le64(p + 8);
  t->checksum = load_le64(p + 16);
}

JournalSum journal_sum_for(Format format) {
  JournalSum sum;
  sum.laned = format != Format::kOneLane;
  return sum;
}

void add_bytes(JournalSum& c, const unsigned char* p, std::size_t n) {
  if (c.laned)
    add_bytes(c.lanes, p, n);
  else
    add_bytes(c.serial, p, n);
}

std::uint64_t checksum_value(const JournalSum& c) {
  return c.laned ? checksum_value(c.lanes) : checksum_value(c.serial);
}

}  // namespace telvarn
