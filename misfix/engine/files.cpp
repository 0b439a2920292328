#include "misfix/engine/files.h"

#include "common/stamp.h"
#include "tool/messages.h"

namespace misfix {

using namespace telvarn;

namespace {

constexpr std::size_t kReadPiece = 1 << 16;

// Reads an open handle to its physical end.
int read_handle(Handle h, std::string& bytes, std::int64_t size_hint) {
  bytes.clear();
  if (size_hint > 0) bytes.reserve(std::size_t(size_hint) + 1);
  for (;;) {
    std::size_t have = bytes.size();
    bytes.resize(have + kReadPiece);
    std::size_t got = 0;
    int e = plat_read(h, bytes.data() + have, kReadPiece, &got);
    bytes.resize(have + got);
    if (e != 0) return e;
    if (got == 0) return 0;
  }
}

// Closes a handle; the first error of the two is the one reported.
int close_keeping(Handle h, int e) {
  int c = plat_close(h);
  return e != 0 ? e : c;
}

}  // namespace

int read_whole_file(const std::string& host_path, ReadFile& file) {
  // A pipe's name resolves to "pipe:[N]", which no directory holds: the
  // name as given still opens it.
  Handle h = kNoHandle;
  int e = plat_real_path(host_path, &file.path);
  if (e == kErrFileNotFound || e == kErrPathNotFound) {
    file.path = host_path;
    e = 0;
  }
  if (e != 0) return e;
  if ((e = plat_open_host_any(file.path, &h)) != 0) return e;
  e = plat_file_state(h, &file.state);
  if (e == 0) e = read_handle(h, file.bytes, file.state.size);
  return close_keeping(h, e);
}

int read_standard_input(ReadFile& file) {
  file.path.clear();
  if (int e = plat_file_state(kStdInHandle, &file.state)) return e;
  return read_handle(kStdInHandle, file.bytes, file.state.size);
}

int read_document(const std::string& host_path, ReadFile& file, bool* refused) {
  *refused = false;
  int e = plat_real_path(host_path, &file.path);
  // A pipe's name resolves to "pipe:[N]", which no directory holds.
  bool held_by_no_directory = e == kErrFileNotFound || e == kErrPathNotFound;
  if (held_by_no_directory) file.path = host_path;
  else if (e != 0) return e;
  Handle h = kNoHandle;
  bool pipe = false;
  if ((e = plat_open_host_no_wait(file.path, &h, &file.state, &pipe)) != 0) return e;
  if (!file.state.regular) {
    FileState input;
    bool is_input = plat_file_state(kStdInHandle, &input) == 0 && input.id == file.state.id;
    if (is_input) {
      // Read through standard input's own descriptor, as "-" is: from
      // where it stands, a terminal as the console's lines.
      int c = plat_close(h);
      std::string path = file.path;
      e = read_standard_input(file);
      file.path = path;
      return e != 0 ? e : c;
    }
    if (!(pipe && held_by_no_directory)) {
      *refused = true;
      return plat_close(h);
    }
  }
  e = read_handle(h, file.bytes, file.state.size);
  return close_keeping(h, e);
}

int read_rest(TextFile& f, std::string& bytes) {
  bytes.clear();
  if (update_cut_short(f)) {
    close(f);
    int e = open_result();
    return e != 0 ? e : kErrListCutShort;
  }
  // Room for the whole file at once: a dictionary read a piece at a time
  // into a string that grows would be copied and faulted in again at each
  // doubling.
  FileState state;
  if (f.handle != kNoHandle) {
    if (int e = plat_file_state(f.handle, &state)) {
      close(f);
      return e;
    }
    if (state.regular && state.size > 0) bytes.reserve(std::size_t(state.size));
  }
  while (!error_pending()) {
    bytes.append(reinterpret_cast<const char*>(f.buffer + f.pos), f.count - f.pos);
    f.pos = f.count;
    if (!refill(f)) break;
  }
  close(f);
  return open_result();
}

int read_text_file(std::string_view name, std::string& bytes) {
  return read_host_list(plat_host_path(name), bytes);
}

int read_host_list(const std::string& host_path, std::string& bytes) {
  static unsigned char buffer[kReadPiece];
  bytes.clear();
  Handle h = kNoHandle;
  bool regular = false;
  if (int e = plat_open_if_regular(host_path, &h, &regular)) return e;
  if (!regular) return kErrListNotRegular;
  TextFile f;
  attach_handle(f, h, FileMode::kReading, host_path, buffer);
  return read_rest(f, bytes);
}

std::string list_failure_text(std::string_view name, int error) {
  if (error == kErrListCutShort)
    return std::string(name) +
           ": an update of it was interrupted; run dictupdate to finish or undo it";
  if (error == kErrListNotRegular) return std::string(name) + ": not a regular file";
  return failure_text(name, error);
}

}  // namespace misfix
