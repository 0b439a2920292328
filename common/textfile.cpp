#include "common/textfile.h"

#include <cstdio>
#include <cstring>
#include <vector>

namespace telvarn {

namespace {

// A file about to be used through `buffer` (its own when empty), from the
// start.
void start_using(TextFile& f, std::string_view name, std::span<unsigned char> buffer) {
  f.name.assign(name);
  f.buffer = buffer.empty() ? f.own : buffer.data();
  f.size = buffer.empty() ? kOwnBufferSize : buffer.size();
  f.pos = f.count = 0;
  f.physical_end = false;
  f.device = false;
  f.standard = false;
}

// The end of an open for reading: the handle, or the open's error pending.
void finish_open_read(TextFile& f, int error, Handle h) {
  if (error != 0) {
    set_error(error);
    return;
  }
  f.handle = h;
  f.mode = FileMode::kReading;
}

}  // namespace

void open_read(TextFile& f, std::string_view name,
               std::span<unsigned char> buffer) {
  if (error_pending()) return;
  start_using(f, name, buffer);
  if (name.empty()) {
    // Standard input: what its own buffer already holds comes first, so that
    // a document typed or piped after the answers is not lost.
    f.handle = kStdInHandle;
    f.standard = true;
    TextFile& in = std_in();
    while (in.pos < in.count && f.count < f.size)
      f.buffer[f.count++] = in.buffer[in.pos++];
    f.physical_end = in.physical_end && in.pos == in.count;
    f.mode = FileMode::kReading;
    return;
  }
  Handle h = kNoHandle;
  int e = plat_open_read(name, &h);
  finish_open_read(f, e, h);
}

void open_read_host(TextFile& f, const std::string& host_path,
                    std::span<unsigned char> buffer) {
  if (error_pending()) return;
  start_using(f, host_path, buffer);
  Handle h = kNoHandle;
  int e = plat_open_host_not_directory(host_path, &h);
  finish_open_read(f, e, h);
}

void attach_handle(TextFile& f, Handle h, FileMode mode, std::string_view name,
                   std::span<unsigned char> buffer) {
  start_using(f, name, buffer);
  f.handle = h;
  f.mode = mode;
}

void open_write(TextFile& f, std::string_view name,
                std::span<const TextFile* const> keep,
                std::span<unsigned char> buffer) {
  if (error_pending()) return;
  f.name.assign(name);
  f.buffer = buffer.empty() ? f.own : buffer.data();
  f.size = buffer.empty() ? kOwnBufferSize : buffer.size();
  f.pos = f.count = 0;
  f.physical_end = false;
  if (name.empty()) {
    f.handle = kStdOutHandle;
    f.standard = true;
    f.device = std_out().device;
    f.mode = FileMode::kWriting;
    return;
  }
  f.standard = false;
  // Every file being read is known by its identity, or the create does not
  // happen: a file left out could be emptied while it is read.
  std::vector<FileId> ids(keep.size());
  std::size_t nids = 0;
  for (const TextFile* k : keep) {
    if (k == nullptr || k->mode == FileMode::kClosed) continue;
    if (int e = plat_file_id(k->handle, &ids[nids])) {
      set_error(e);
      return;
    }
    ++nids;
  }
  Handle h;
  if (int e = plat_create(name, ids.data(), nids, &h)) {
    set_error(e);
    return;
  }
  f.handle = h;
  f.device = plat_is_device(h);
  f.mode = FileMode::kWriting;
}

void close(TextFile& f) {
  if (f.mode == FileMode::kWriting) flush(f);
  if (!f.standard && f.handle != kNoHandle) {
    int e = plat_close(f.handle);
    if (e != 0) set_error(e);
  }
  f.handle = kNoHandle;
  f.mode = FileMode::kClosed;
}

namespace {

// One read into the room after the bytes the buffer holds; false at the
// physical end, or when the read fails (its error pending).
bool read_after_held(TextFile& f) {
  std::size_t got = 0;
  int e = plat_read(f.handle, f.buffer + f.count, f.size - f.count, &got);
  if (e != 0) {
    set_error(e);
    return false;
  }
  if (got == 0) {
    f.physical_end = true;
    return false;
  }
  f.count += got;
  return true;
}

}  // namespace

bool refill(TextFile& f) {
  f.pos = f.count = 0;
  if (f.physical_end) return false;
  return read_after_held(f);
}

bool read_more(TextFile& f) {
  if (error_pending() || f.physical_end) return false;
  if (f.pos > 0) {
    std::size_t n = f.count - f.pos;
    for (std::size_t i = 0; i < n; ++i) f.buffer[i] = f.buffer[f.pos + i];
    f.pos = 0;
    f.count = n;
  }
  if (f.count == f.size) return false;
  return read_after_held(f);
}

bool file_length(const TextFile& f, std::int64_t* length) {
  if (error_pending() || f.standard) return false;
  int e = plat_size(f.handle, length);
  if (e == 0) return true;
  if (e != kErrAccessDenied) set_error(e);  // 5: not a file that has a length
  return false;
}

void widen_buffer(TextFile& f, std::size_t n) {
  if (n > f.size) f.size = n;
}

std::size_t read_ahead(TextFile& f, std::size_t n) {
  widen_buffer(f, n);
  while (read_more(f)) {
  }
  return f.count - f.pos;
}

std::size_t read_line(TextFile& f, char* out, std::size_t capacity) {
  std::size_t n = 0;
  // Text: up to a CR, an LF, a Ctrl-Z or the physical end, a buffer at a time;
  // bytes past the capacity are consumed and dropped.
  for (;;) {
    if (f.pos >= f.count && (error_pending() || !refill(f))) return n;
    const unsigned char* start = f.buffer + f.pos;
    const unsigned char* end = f.buffer + f.count;
    const unsigned char* stop = linescan::find_line_stop(start, end);
    std::size_t take = std::size_t(stop - start);
    if (take > capacity - n) take = capacity - n;
    // Short lines are the rule: a fixed copy of 16 bytes, where both sides
    // have room for it, instead of a copy of variable length.
    if (take <= 16 && n + 16 <= capacity && start + 16 <= f.buffer + f.size)
      std::memcpy(out + n, start, 16);
    else
      std::memcpy(out + n, start, take);
    n += take;
    f.pos = std::size_t(stop - f.buffer);
    if (stop == end) continue;
    if (*stop == kCtrlZ) return n;
    ++f.pos;
    if (*stop == kLF) return n;
    break;
  }
  // Line end: a lone LF is all of it; after a CR, one LF right after it.
  if (f.pos >= f.count && (error_pending() || !refill(f))) return n;
  if (f.buffer[f.pos] == kLF) ++f.pos;
  return n;
}

void flush(TextFile& f) {
  if (f.pos == 0) return;
  std::size_t n = f.pos;
  f.pos = 0;
  if (error_pending()) return;
  if (int e = plat_write(f.handle, f.buffer, n)) set_error(e);
}

void put_bytes(TextFile& f, const char* p, std::size_t n) {
  while (n > 0 && !error_pending()) {
    std::size_t room = f.size - f.pos;
    std::size_t k = n < room ? n : room;
    for (std::size_t i = 0; i < k; ++i) f.buffer[f.pos + i] = (unsigned char)p[i];
    f.pos += k;
    p += k;
    n -= k;
    if (f.pos == f.size) flush(f);
  }
}

void put_number(TextFile& f, std::int64_t value) {
  char digits[24];
  int n = std::snprintf(digits, sizeof digits, "%lld", (long long)value);
  put_bytes(f, digits, std::size_t(n));
}

void end_write(TextFile& f) {
  if (f.device) flush(f);
}

// ---- the console conversation ---------------------------------------------

void say(std::string_view line, Location where) {
  write_line(std_out(), line);
  check(where);
}

void ask(Name& answer, std::string_view prompt, Location where) {
  if (!prompt.empty()) {
    write(std_out(), prompt);
    check(where);
  }
  read_line(std_in(), answer);
  check(where);
}

}  // namespace telvarn
