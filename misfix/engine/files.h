// Whole files for misfix, read in one piece.  They are rewritten by
// replace_file (common/replace.h), so that a reader only ever finds the old
// bytes or the new ones.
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

// Reads the file that the host path names, following symbolic links.  A
// path that resolves to no file of a directory (a pipe named /dev/stdin or
// /dev/fd/N) is read through the name as given.  Returns 0 or a platform
// error number.
int read_whole_file(const std::string& host_path, ReadFile& file);

// Reads standard input to its end; the path is left empty.  Returns 0 or a
// platform error number.
int read_standard_input(ReadFile& file);

// Reads a document that the host path names, following symbolic links,
// when it is one to read: a regular file; the file that standard input is,
// under any name (/dev/stdin, /proc/self/fd/0), read through standard
// input; or a pipe that no directory holds (a shell's <(...)).  Anything
// else (a FIFO, a device, a socket) is never waited for, nor read:
// *refused is set.  Returns 0 or a platform error number.
int read_document(const std::string& host_path, ReadFile& file, bool* refused);

// Not a platform error: a word list caught in the middle of an update that
// was cut short, which nothing may be checked against.
inline constexpr int kErrListCutShort = 0x101;

// Not a platform error: a word list named that is no regular file (a FIFO,
// a device, /dev/stdin), which is never opened so as to wait on it nor read
// without end.
inline constexpr int kErrListNotRegular = 0x102;

// Reads what is left of a word list open for reading, to its physical end,
// and closes it; an update running on it is waited for first.  Returns 0,
// kErrListCutShort, or the error number that was pending.
int read_rest(telvarn::TextFile& f, std::string& bytes);

// Reads a word list through the text-file layer's names (as the checker
// opens its alternate dictionary).  Returns 0, kErrListCutShort,
// kErrListNotRegular, or the error number of the open or of a read.
int read_text_file(std::string_view name, std::string& bytes);

// The same for a word list the program found for itself, named by a host
// path with no DOS mapping.
int read_host_list(const std::string& host_path, std::string& bytes);

// What went wrong with a word list, for a message: "NAME: reason", a list
// caught in the middle of an update cut short named as such, with what to
// do about it.
std::string list_failure_text(std::string_view name, int error);

}  // namespace misfix
