#include "misfix/files.h"

#include <cerrno>

#include "common/stamp.h"

namespace misfix {

using namespace telvarn;

namespace {

constexpr std::size_t kReadPiece = 1 << 16;
// Names tried for the new file beside the target before giving up.
constexpr int kTemporaryNamesTried = 100;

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

std::string directory_part(const std::string& path) {
  std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

std::string base_part(const std::string& path) {
  std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// A new file beside the target, under a hidden name of its own.
int create_beside(const std::string& target, std::string& made, Handle* h) {
  std::string stem = directory_part(target) + "/." + base_part(target) + ".misfix";
  int e = 0;
  for (int n = 1; n <= kTemporaryNamesTried; ++n) {
    made = stem + std::to_string(n);
    e = plat_create_exclusive(made, h);
    if (e != EEXIST) return e;
  }
  return e;
}

// True when the file at `path` is still the one that was read.
int still_as_read(const ReadFile& expected, bool* same) {
  ReadFile now;
  int e = read_whole_file(expected.path, now);
  if (e == kErrFileNotFound) {
    *same = false;
    return 0;
  }
  if (e != 0) return e;
  *same = now.path == expected.path && same_state(now.state, expected.state) &&
          now.bytes == expected.bytes;
  return 0;
}

}  // namespace

int read_whole_file(const std::string& host_path, ReadFile& file) {
  if (int e = plat_real_path(host_path, &file.path)) return e;
  Handle h = kNoHandle;
  if (int e = plat_open_host(file.path, &h)) return e;
  int e = plat_file_state(h, &file.state);
  if (e == 0) e = read_handle(h, file.bytes, file.state.size);
  return close_keeping(h, e);
}

int read_rest(TextFile& f, std::string& bytes) {
  bytes.clear();
  if (update_cut_short(f)) {
    close(f);
    int e = open_result();
    return e != 0 ? e : kErrListCutShort;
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
  static unsigned char buffer[kReadPiece];
  TextFile f;
  open_read(f, name, buffer);
  if (int e = open_result()) return e;
  return read_rest(f, bytes);
}

void open_in_memory(TextFile& f, const std::string& bytes) {
  f.name.clear();
  f.mode = FileMode::kReading;
  f.handle = kNoHandle;
  f.buffer = reinterpret_cast<unsigned char*>(const_cast<char*>(bytes.data()));
  f.size = f.count = bytes.size();
  f.pos = 0;
  f.physical_end = true;
}

RewriteResult replace_file(const std::string& target, std::string_view bytes,
                           const FileState* keep, const ReadFile* unchanged) {
  RewriteResult r;
  std::string made;
  Handle h = kNoHandle;
  int e = create_beside(target, made, &h);
  if (e != 0) return {Rewrite::kFailed, e};
  e = plat_write(h, bytes.data(), bytes.size());
  if (e == 0 && keep != nullptr) e = plat_copy_state(h, *keep);
  if (e == 0) e = plat_sync(h);
  e = close_keeping(h, e);
  bool same = true;
  if (e == 0 && unchanged != nullptr) e = still_as_read(*unchanged, &same);
  if (e == 0 && !same) r.outcome = Rewrite::kChanged;
  // The rename is durable once it returns: the directory is synced.
  if (e == 0 && same) e = plat_rename_host(made, target);
  if (e != 0 || !same) {
    plat_remove_host(made);  // the target is untouched; the new file goes
    if (e != 0) return {Rewrite::kFailed, e};
    return r;
  }
  return r;
}

}  // namespace misfix
