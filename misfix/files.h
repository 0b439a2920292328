// Whole files for misfix: read in one piece, and rewritten so that a reader
// only ever finds the old bytes or the new ones.
#pragma once

#include <string>
#include <string_view>

#include "common/platform.h"
#include "common/textfile.h"

namespace misfix {

// A file as it was read: where it really is (every symbolic link
// resolved), its bytes, and the state that tells whether it changed since.
struct ReadFile {
  std::string path;  // the resolved host path
  std::string bytes;
  telvarn::FileState state;
};

// Reads the file that the host path names, following symbolic links.
// Returns 0 or a platform error number.
int read_whole_file(const std::string& host_path, ReadFile& file);

// Not a platform error: a word list caught in the middle of an update that
// was cut short, which nothing may be checked against.
inline constexpr int kErrListCutShort = 0x101;

// Reads what is left of a word list open for reading, to its physical end,
// and closes it; an update running on it is waited for first.  Returns 0,
// kErrListCutShort, or the error number that was pending.
int read_rest(telvarn::TextFile& f, std::string& bytes);

// Reads a word list through the text-file layer's names (as the checker
// opens its alternate dictionary).  Returns 0, kErrListCutShort, or the
// error number of the open or of a read.
int read_text_file(std::string_view name, std::string& bytes);

// A text file open for reading over bytes held in memory: the checker's
// scanner and line reads then run on them without calling the host.  The
// bytes must outlive the file.
void open_in_memory(telvarn::TextFile& f, const std::string& bytes);

// How a rewrite ended; the error number says why when it did not succeed.
enum class Rewrite { kDone, kFailed, kChanged };

struct RewriteResult {
  Rewrite outcome = Rewrite::kDone;
  int error = 0;
};

// Replaces the file at `target` (a resolved host path) with `bytes`: a new
// file beside it is written, given the permission bits and owner in `keep`
// (when set; otherwise it has those of a new file), synced, and renamed over
// the target; then the directory is synced.  With `unchanged` set, the
// target is read again just before the rename, and when it is no longer the
// file that was read (its state or its bytes differ) nothing is replaced and
// the outcome is kChanged.  On any failure the new file is removed and the
// target is as it was.
RewriteResult replace_file(const std::string& target, std::string_view bytes,
                           const telvarn::FileState* keep, const ReadFile* unchanged);

}  // namespace misfix
