// What the files of the platform layer share among themselves: the one
// mapping of errno to the suite's numbers, the one rule for a call cut short
// by a signal, the one reading of what the host says of a file, and the
// state kept by descriptor.  No code outside the platform layer includes
// this.
//
// The layer, a file for each concern (common/platform/):
//   errors.cpp        errno to the suite's numbers, and the text of a failure
//   names.cpp         DOS names matched to host paths; the paths the programs
//                     find for themselves
//   run.cpp           the start and the end of a run, its arguments and
//                     environment, the keyboard interrupt
//   files.cpp         opening, reading, writing, syncing, locking and looking
//                     at files by handle; a file of the program's own opened
//                     for reading; the state of a file by its path
//   written_over.cpp  a file written over without being emptied first
//   console.cpp       what is typed at a terminal, read as the console's lines
//   entries.cpp       the entries of a directory, reached through the
//                     directory
//   children.cpp      child programs read through a pipe, files in memory
//   terminal.cpp      the terminal session, read a key at a time
//   waiting.cpp       whether input is there to read, now or within a time
//   processor.cpp     the processor's instructions and count
//   memory.cpp        the allocator's set-up and huge-page blocks
//   xdg.cpp           where a user's own data is kept, and its directories
//                     made (common/xdg.h)
//   replace.cpp       a user's file replaced in one step (common/replace.h)
#pragma once

#include <signal.h>
#include <sys/stat.h>
#include <sys/types.h>

#include <cerrno>
#include <cstddef>
#include <string>

#include "common/platform.h"

namespace telvarn {

// ---- errors (errors.cpp) -------------------------------------------------------

// The suite's number for an errno of a call on `path` (a missing file and a
// missing directory differ by what is there), noted with its cause for
// plat_failure_text.  0 stays 0; EINTR, a call cut short by the keyboard
// interrupt, is kErrInterrupted, noted as no failure: it has no cause to tell.
int plat_host_error(int e, const std::string& path);
int plat_host_error(int e);

// Notes a failure that the platform itself decides, with the host's cause
// (0 for none), and returns its number.
int note_failure(int number, int cause);

// ---- the keyboard interrupt (run.cpp) --------------------------------------------

// Set by the handler of the keyboard interrupt, and by the terminal
// session's handler while it waits for a key.
extern volatile sig_atomic_t g_interrupt;

// ---- calls cut short by a signal ---------------------------------------------------

// What stops the repetition of a call cut short.
enum class Retry : unsigned char {
  kAlways,           // a call that must be made whatever comes: a cut, a wait
  kUntilInterrupt,   // a call that may wait long: a Ctrl-C ends it
};

// Makes a host call again for as long as it fails with EINTR; with
// kUntilInterrupt, a Ctrl-C noted stops the repetition, and the call's EINTR
// stands, for plat_host_error to take as kErrInterrupted.  `call` returns -1
// on failure, as the host's calls do; its result comes back as it is.
template <class Call>
inline auto retry_interrupted(Call call, Retry until = Retry::kAlways) {
  for (;;) {
    auto result = call();
    if (result != -1 || errno != EINTR) return result;
    if (until == Retry::kUntilInterrupt && g_interrupt) return result;
  }
}

// ---- files (files.cpp) -----------------------------------------------------------

// Descriptors below this are followed one by one: whether a read of them
// may wait, and whether they are being written over.
inline constexpr int kKnownDescriptors = 1024;

// Notes whether a descriptor is a regular file, whose reads never wait: set
// when the file is opened, cleared when it is closed.
void note_regular(Handle fd, bool regular);

// Opens a host path, retrying a signal that is not the keyboard interrupt.
// `looked`, when given, gets what the host says of the file opened.
int open_host_path(const std::string& path, int flags, Handle* h, struct stat* looked = nullptr);

// Reads up to n bytes once input is there (a regular file always has it),
// waiting for it until a Ctrl-C comes; *got == 0 means the physical end.
int read_when_ready(Handle h, void* buf, std::size_t n, std::size_t* got);

// Writes all n bytes, finishing partial writes.
int write_all(Handle h, const void* buf, std::size_t n);

// A file's state as a rewrite keeps it, from what the host says of it.
FileState plat_state_of(const struct stat& st);

// ---- files written over (written_over.cpp) ---------------------------------------

// Whether the descriptor is a file being written over.
bool is_written_over(Handle h);

// Starts writing over the existing regular file `path`, open as `fd` and
// looked at as `st`.
void start_writing_over(Handle fd, const std::string& path, const struct stat& st);

// A write to a file written over.
int write_over(Handle h, const unsigned char* p, std::size_t n);

// Cuts a file written over to the bytes given it, which ends its writing
// over.  A cut that fails leaves it being written over, to be tried again.
int finish_writing_over(Handle h);

// Cuts every file still being written over: the end of the program.
void finish_all_writing_over();

// ---- the console's input (console.cpp) ---------------------------------------

// Notes whether standard input is a terminal, once, at the start.
void start_console_input();

// Whether reads of `h` are reads of what is typed at a terminal.
bool reads_console(Handle h);

// Reads what was typed at the terminal as the console's lines.
int read_console(unsigned char* buf, std::size_t n, std::size_t* got);

}  // namespace telvarn
