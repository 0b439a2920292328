// Replacing a user's file in one step, the one way every program of the
// suite does it: a reader only ever finds the old file or the new one, and
// the new one is never readable by anyone who could not read the old.
//
// The rules of a replacement, each with the test that holds it
// (tests/common/replace_test.cpp unless named):
//
//   1. The name is followed through symbolic links: the file it leads to is
//      replaced, never the link (WritesThroughASymlinkChain,
//      ADanglingLinkCreatesItsTarget).
//   2. The new file is made without a name where the file system allows it
//      (O_TMPFILE), and otherwise under ".NAME.WRITER-PID" beside the file;
//      either way with no permission for group or others until it is
//      complete (tests/misfix/rewrite_fault_test.cpp,
//      AKillLeavesNothingReadableAndTheNextRunClearsIt).
//   3. A new file left under such a name by a writer that is no longer
//      running is removed by the next replacement in its directory, when it
//      is a regular file of one link owned by the user or by the owner of the
//      file it was for (ALeftoverOfADeadWriterGoes, SomeoneElsesFileStays).
//   4. The new file takes the old one's owner and group, its exact
//      permission bits and every extended attribute the user can list, its
//      access ACL among them; it loses any the directory gave it that the old
//      file lacks.  Where one of them cannot be given, nothing is replaced
//      (KeepsModeOwnerAndAttributes, an ACL and an attribute in
//      tests/misfix/misfix_run_test.cpp).
//   5. Its bytes are synced before it takes the name, and the directory is
//      synced after (tests/misfix/rewrite_fault_test.cpp,
//      SyncsTheNewFileBeforeTheRenameAndTheDirectoryAfter).
//   6. With the file as it was read given, the file is looked at again after
//      the new one is synced, its bytes compared, and once more just before
//      the rename; a file changed since is left as it is
//      (RefusesAFileChangedSinceItWasRead, an edit at every call in
//      tests/misfix/rewrite_fault_test.cpp).
//   7. On any failure before the rename the new file goes and the old one is
//      as it was.
#pragma once

#include <string>
#include <string_view>

#include "common/platform.h"

namespace telvarn {

// How a replacement ended.
enum class Replaced {
  kDone,
  kFailed,      // nothing replaced; `error` says why
  kChanged,     // the file is not the one that was read; nothing replaced
  kNotKept,     // `what` could not be given to the new file; nothing replaced
  kNotRegular,  // the name leads to something other than a regular file
  kNotDurable,  // replaced, but the directory could not be synced (`error`)
};

struct Replacement {
  Replaced outcome = Replaced::kDone;
  int error = 0;     // a platform error number
  std::string what;  // for kNotKept: "its owner", "its mode", ...
};

// A file as its caller read it.
struct AsRead {
  FileState state;
  std::string_view bytes;
};

// Replaces the file that the host path leads to with `bytes`, or makes it
// when there is none (with the permissions any new file gets there).
// `writer` is the program's name, used in the name of a new file left by a
// run that was killed.  With `as_read` given, nothing is replaced when the
// file is no longer the one read.
Replacement replace_file(const std::string& host_path, std::string_view bytes,
                         std::string_view writer, const AsRead* as_read);

// The host path that a write to `host_path` lands on: every symbolic link
// followed, a dangling one to the file it names, "." and ".." gone.
// Returns 0 or a platform error number.
int plat_write_target(const std::string& host_path, std::string* target);

// Opens for writing an existing file that is no regular file (a device, a
// FIFO, a terminal), which no replacement can take the place of.
int plat_open_write_stream(const std::string& host_path, Handle* h);

}  // namespace telvarn
