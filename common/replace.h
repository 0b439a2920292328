// Replacing a user's file in one step, the one way the Linux tools (misfix,
// dictmake) write a file: a reader only ever finds the old file or the new
// one, and the new one is never readable by anyone who could not read the
// old.
//
// The rules of a replacement, each with the test that holds it (in
// tests/common/replace_test.cpp unless another file is named):
//
//   1. The name is followed through symbolic links: the file it leads to is
//      replaced, never the link (WritesThroughASymlinkChain,
//      ADanglingLinkCreatesItsTarget).  Only a regular file is replaced; a
//      device, a FIFO or a directory is left to the caller
//      (NeverTakesThePlaceOfAnythingButARegularFile).
//   2. The new file is made without a name where the file system allows it
//      (O_TMPFILE), and otherwise under ".NAME.WRITER-PID" beside the file;
//      either way with no permission for group or others until it is given
//      the old file's (tests/misfix/rewrite_fault_test.cpp,
//      AKillLeavesNothingReadableAndTheNextRunClearsIt).
//   3. A new file left under such a name by a writer that is no longer
//      running is removed by the next replacement in its directory, when it
//      is a regular file of one link owned by the user or by the owner of the
//      file it was for; nothing else is ever removed
//      (ALeftoverOfADeadWriterGoes, SomeoneElsesFileStays).
//   4. The new file takes the old one's owner and group, its exact
//      permission bits and every extended attribute the user can list, its
//      access ACL among them; it loses any the directory gave it that the old
//      file lacks.  Where one of them cannot be given, nothing is replaced
//      (KeepsModeOwnerAndAttributes; tests/misfix/protections_test.cpp).
//      A file made where there was none has the mode any new file gets
//      (ANewFileHasTheModeOfAnyNewFile).
//   5. Its bytes are synced before it takes the name, and the directory is
//      synced after (tests/misfix/rewrite_fault_test.cpp,
//      SyncsTheNewFileBeforeTheRenameAndTheDirectoryAfter).
//   6. With the file as it was read given, the file is looked at again once
//      the new one is synced, its bytes compared too, and once more just
//      before the rename; a file changed since is left as it is
//      (RefusesAFileChangedSinceItWasRead; tests/misfix/rewrite_fault_test.cpp,
//      AnEditAtEveryCallIsNeverLost).
//   7. On any failure before the rename the new file goes and the old one is
//      as it was (tests/misfix/rewrite_fault_test.cpp,
//      AFailureAtEveryCallLeavesTheOldDocumentOrTheNew).
//   8. With the file as it was read given, the old file is looked at once
//      more after the rename, through the descriptor held open on it since
//      the look of rule 6: an edit that landed during the rename itself, the
//      one window no look before it can close, is kept beside the file as
//      "NAME.~N~", the first such name free, made as the new file is (rules
//      2, 4, 5) and linked in without taking any name that is there
//      (tests/misfix/rewrite_fault_test.cpp, KeepsAnEditMadeDuringTheRename,
//      AnEditAtEveryCallIsNeverLost).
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
  // Replaced, but the old file changed during the rename: the version
  // replaced is kept at `what`, or, with `what` empty, could not be kept
  // (`error`).
  kChangedMeanwhile,
  // Replaced, but the old file could not be looked at after the rename, so
  // whether it changed meanwhile is not known (`error`).
  kNotLookedAfter,
};

struct Replacement {
  Replaced outcome = Replaced::kDone;
  int error = 0;     // a platform error number
  // For kNotKept: "its owner", "its mode", ...; for kChangedMeanwhile: the
  // host path of the version kept.
  std::string what;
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

// The same for a file the program keeps for the user in a private
// directory (common/xdg.h): its final name is never followed.  Whatever a
// link there leads to is never written: the link is refused, as anything
// else that is no regular file is (kNotRegular), and a link planted after
// that look is taken the place of by the rename, its target untouched
// (tests/common/replace_test.cpp, APrivateFileNeverFollowsItsName).
Replacement replace_private_file(const std::string& host_path, std::string_view bytes,
                                 std::string_view writer, const AsRead* as_read);

// The host path that a write to `host_path` lands on: every symbolic link
// followed, a dangling one to the file it names, "." and ".." gone.
// Returns 0 or a platform error number.
int plat_write_target(const std::string& host_path, std::string* target);

// Opens for writing an existing file that is no regular file (a device, a
// FIFO, a terminal), which no replacement can take the place of.
int plat_open_write_stream(const std::string& host_path, Handle* h);

}  // namespace telvarn
