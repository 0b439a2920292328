// The platform layer: the only code of the suite that talks to the host.
//
// Everything above it sees calls on handles, DOS-style names and host
// paths.  Every call returns an error number in the suite's numbering (0 for
// success), never errno and never an exception:
//
//   2   no such file                 3   no such path (a directory is missing)
//   4   too many open files          5   access denied (also: a directory)
//   101 disk full or short write     203 no memory
//   any other errno passes through as its own value.
//
// Each failure also leaves the host's own cause beside its number, for the
// Linux tools' messages (plat_failure_text).
//
// Names are typed the DOS way: "D:\DOCS\A.TXT" opens "/DOCS/A.TXT" and
// "D:A.TXT" opens "A.TXT".  When the exact host path does not exist, each
// component is matched against its directory ignoring ASCII case, the
// first match in byte order winning, as DOS names are case-blind.
//
// The calls are declared here, in sections; each section names the file of
// common/platform/ that carries it out (the list of them is in
// common/platform/host.h).
#pragma once

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace telvarn {

inline constexpr int kErrFileNotFound = 2;
inline constexpr int kErrPathNotFound = 3;
inline constexpr int kErrTooManyFiles = 4;
inline constexpr int kErrAccessDenied = 5;
inline constexpr int kErrDiskFull = 101;
inline constexpr int kErrNoMemory = 203;
// Numbers that pass through from the host, for the callers that tell them
// apart: the name is taken (a create that must make a new file), the
// reader of a pipe is gone.
inline constexpr int kErrFileExists = EEXIST;
inline constexpr int kErrBrokenPipe = EPIPE;
// Not a reportable number: the keyboard interrupt travels as a pending
// error so that it ends the run at the next error check, with status 255.
inline constexpr int kErrInterrupted = 0x100;
inline constexpr int kInterruptStatus = 255;

using Handle = int;
inline constexpr Handle kNoHandle = -1;
inline constexpr Handle kStdInHandle = 0;
inline constexpr Handle kStdOutHandle = 1;
inline constexpr Handle kStdErrHandle = 2;

// Identifies a file, not a spelling of its name.
struct FileId {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
};

inline bool operator==(const FileId& a, const FileId& b) {
  return a.device == b.device && a.inode == b.inode;
}

// ---- a run: its start, its words, the keyboard interrupt, its end (run.cpp) ----

// Opens standard descriptors left closed on /dev/null, installs the
// interrupt handler, and ignores SIGPIPE and SIGXFSZ, so that a write to a
// closed pipe or past a file-size limit fails like any other write.  Called
// once, first thing.
void plat_start();

// The words the shell handed over, empty ones skipped.
std::vector<std::string> plat_arguments(int argc, char** argv);

// The environment strings in the host's order.  The one named exactly PATH
// whose value starts with "/" is a host search list: its ":" separators are
// shown as the ";" of a DOS path list.
std::vector<std::string> plat_environment(char** envp);

// The keyboard interrupt.  The handler only notes it; the next platform call
// reports kErrInterrupted.  `plat_ignore_interrupts` is for the last steps of
// a run that must not be cut short (putting a dictionary back).
bool plat_interrupted();
void plat_clear_interrupt();
void plat_ignore_interrupts();

// Ends the program; a terminal in the keys mode gets its own mode back first,
// and a file still written over is cut to the bytes written (plat_create).
[[noreturn]] void plat_exit(int status);

// ---- names and host paths (names.cpp) -------------------------------------------

// Maps a DOS-style name to the host path that an open would use; components
// that match nothing are kept as typed.
std::string plat_host_path(std::string_view name);
// The host directory that holds the running program, or "" when the host
// does not tell.
std::string plat_program_directory();
// The directory part of a host path: "." for a bare name, "/" for a name
// at the root.
std::string plat_directory_of(const std::string& host_path);
// The host path with every symbolic link resolved (the file it names must
// exist).
int plat_real_path(const std::string& host_path, std::string* resolved);

// ---- files (files.cpp; a file written over: written_over.cpp) ---------------------

// Opens an existing file for reading; a directory is refused with error 5.
int plat_open_read(std::string_view name, Handle* h);

// Creates a file, or empties the existing one that the name matches.  A file
// listed in `keep` (one the program has open) is never emptied: error 5.
// An existing regular file is written over instead: the bytes written that
// agree with its old ones are not written again, it is cut at the first byte
// that differs before that byte goes in, and it is cut to the bytes written
// when it is closed or the program ends (plat_exit).  The same bytes in the
// end, without the cost of emptying it first; and however the program ends,
// a kill included, the file holds its old bytes or a beginning of the new.
int plat_create(std::string_view name, const FileId* keep, std::size_t nkeep,
                Handle* h);

// Opens an existing regular file for reading and writing, as plain bytes,
// and takes an exclusive lock on it for as long as it stays open.  A file
// locked by another run fails with error 5.
int plat_open_update(std::string_view name, Handle* h);

// Creates a new file under a host path (no DOS mapping), failing with
// kErrFileExists if it exists.
int plat_create_exclusive(const std::string& host_path, Handle* h);
// Opens whatever exists under a host path (no DOS mapping) for reading, a
// directory too, or reports 2.
int plat_open_host_any(const std::string& host_path, Handle* h);
// Opens an existing file under a host path (no DOS mapping) for reading as
// a text file: a directory is refused with error 5.
int plat_open_host_not_directory(const std::string& host_path, Handle* h);
// Removes a file under a host path; plat_sync_directory makes it durable.
int plat_remove_host(const std::string& host_path);
// Makes a directory's entries durable (after a create or a removal).  Takes
// the directory's host path, so that it allocates nothing.
int plat_sync_directory(const std::string& directory);

// Waits until no run holds the file locked for an update (plat_open_update),
// then takes a shared lock on it for as long as it stays open, so that no
// update starts under a reader.  A Ctrl-C ends the wait.  A file whose host
// keeps no locks has nothing to wait for, as no update can lock it either.
int plat_lock_shared(Handle h);

// Opens whatever exists under a host path for reading without waiting on
// it, as a FIFO with no writer would make an open wait: *regular tells
// whether it is a regular file, and anything else is closed again at once
// (h is then kNoHandle).  A directory is refused with error 5, as for a text
// file.  For the files a run takes as word lists, which are read only when
// they are regular files.
int plat_open_if_regular(const std::string& host_path, Handle* h, bool* regular);

// Takes an exclusive lock on the directory `directory` for as long as `*h`
// stays open, waiting for another run that holds it; a Ctrl-C ends the
// wait.  The runs that read, merge and replace a file in it take turns.
int plat_lock_directory(const std::string& directory, Handle* h);

// Reads up to n bytes; *got == 0 means the physical end.  Standard input at
// a terminal reads as the console's lines: Enter, whether the terminal gives
// CR or LF, arrives as CR LF (console.cpp).
int plat_read(Handle h, void* buf, std::size_t n, std::size_t* got);
// Whether `h` has bytes to read, or its end, within `timeout_ms` (0: now;
// -1: however long it takes).  A Ctrl-C ends the wait (waiting.cpp).
int plat_wait_for_input(Handle h, int timeout_ms, bool* ready);
// Reads up to n bytes of a regular file from `offset` on, leaving the file's
// position alone, so that several threads can read one file at once.
// *got == 0 means the physical end.
int plat_read_at(Handle h, std::int64_t offset, void* buf, std::size_t n, std::size_t* got);
// Writes all n bytes, finishing partial writes; a write that cannot go on is
// error 101.
int plat_write(Handle h, const void* buf, std::size_t n);
int plat_seek(Handle h, std::int64_t offset);
int plat_sync(Handle h);
// Makes a file's bytes and its length durable, and the metadata needed to
// read them, but not its times: for bytes changed in place, where a full
// sync would also commit the new modification time.
int plat_sync_data(Handle h);
// Starts writing `length` bytes from `offset` on (length 0: up to the end)
// to the disk and returns at once, so that a sync that follows has less to
// wait for.  It makes nothing durable and reports nothing: what goes wrong
// shows at that sync.  Where the host has no such call it does nothing.
void plat_start_sync(Handle h, std::int64_t offset, std::int64_t length);
int plat_truncate(Handle h, std::int64_t length);
int plat_close(Handle h);

// What a rewrite keeps of a file and what tells a changed file: its
// identity, permission bits, owner, size and times of change.
struct FileState {
  FileId id;
  std::uint32_t mode = 0;  // permission bits only
  std::uint32_t owner = 0;
  std::uint32_t group = 0;
  std::int64_t size = 0;
  std::int64_t modified_ns = 0;
  std::int64_t changed_ns = 0;
  bool regular = false;
};

inline bool same_state(const FileState& a, const FileState& b) {
  return a.id == b.id && a.size == b.size && a.modified_ns == b.modified_ns &&
         a.changed_ns == b.changed_ns;
}

int plat_file_state(Handle h, FileState* state);
// Opens whatever exists under a host path for reading without waiting for
// a writer, as the open of a FIFO would, and says what it is (*pipe: a pipe
// or a FIFO); reads of it then wait for input as any others do.  A
// directory is refused with error 5.
int plat_open_host_no_wait(const std::string& host_path, Handle* h, FileState* state,
                           bool* pipe);
int plat_size(Handle h, std::int64_t* size);  // error 5 for a non-regular file
int plat_file_id(Handle h, FileId* id);
// True for a character device: the console, /dev/null, /dev/full.
bool plat_is_device(Handle h);
// True for a terminal.
bool plat_is_terminal(Handle h);

// A file is replaced, keeping what it had, by replace_file (common/replace.h).

// ---- a file of the program's own; a file's state by its path (files.cpp) ---------

// Opens for reading a regular file of the running user under a host path,
// reached without following a symbolic link at its name (error 3, as a loop)
// and without waiting (a FIFO is refused): a file the program keeps for
// itself, such as an index it made.  Anything else at the name is error 5.
int plat_open_own_file(const std::string& host_path, Handle* h);

// The state of the file a host path leads to, symbolic links followed.
int plat_path_state(const std::string& host_path, FileState* state);

// ---- the texts of failures (errors.cpp) ----------------------------------------

// The text of a platform error number, for messages.
std::string plat_error_text(int number);
// The text of a failure that a call of this thread just reported as `number`,
// for the messages of the Linux tools: the host's own cause where the number
// stands for several (a symbolic-link loop and a missing directory are both
// 3, a file-size limit and a full disk both 101, an I/O error and a refusal
// both 5), otherwise plat_error_text.  The console programs report the
// number alone.
std::string plat_failure_text(int number);

// ---- the entries of a directory, reached through the directory (entries.cpp) ----
//
// For the files the updater keeps beside a dictionary: reached only through
// an open handle of the directory that holds them, never through a symbolic
// link, and never opened in a way that could wait (a FIFO), so that nothing
// planted at their names can send the program elsewhere or hold it.

// Opens a directory under a host path (symbolic links followed) for the
// calls below.
int plat_open_directory(const std::string& host_path, Handle* dir);

// What stands at a name in a directory.
enum class EntryKind : unsigned char {
  kNone,     // nothing
  kOwnFile,  // a regular file of the running user
  kOther,    // anything else: a symbolic link, a FIFO, a device, a
             // directory, another user's file
};

// Opens the entry `name` of `dir` for reading when it is a regular file of
// the running user (kOwnFile, *h open; *id its identity); any other entry is
// looked at and not opened.
int plat_open_own_entry(Handle dir, const char* name, EntryKind* kind, Handle* h, FileId* id);

// Whether `dir` holds a name of the regular file `id`: `name` (may be null)
// is looked at first, and only when it is not that file is every entry.
int plat_directory_holds(Handle dir, const FileId& id, const char* name, bool* holds);

// Creates the entry `name` of `dir`: a file open for reading and writing
// that only the running user may read, whose first `n` bytes are `head`,
// made durable before the name appears (an unnamed file written, synced,
// then given its name).  Where the host makes no unnamed files, the file is
// created at its name and `head` written and synced at once.  Fails with
// kErrFileExists when the name is taken.  *id gets the file's identity.
int plat_create_entry(Handle dir, const char* name, const void* head, std::size_t n, Handle* h,
                      FileId* id);

// Removes the entry `name` of `dir` when it is still the file `id`; error 5
// when another file has taken the name since.  Nothing there is no failure.
int plat_remove_entry(Handle dir, const char* name, const FileId& id);

// Makes the entries of an open directory durable.
int plat_sync_entries(Handle dir);

// ---- child programs (children.cpp) ------------------------------------------------

// Starts the program `argv[0]`, looked for along the host's PATH, with its
// standard output on a pipe that `*h` reads and its standard error dropped.
// Its standard input reads `input` from its start, or is the program's own
// when `input` is kNoHandle.  Error 2 when there is no such program.
int plat_start_reader(const std::vector<std::string>& argv, Handle input, Handle* h,
                      int* child);
// A file that lives in memory only, holding `bytes`: for a child started by
// plat_start_reader to read as its standard input, also by the name
// "/dev/stdin".  Closed like any other handle.
int plat_memory_file(std::string_view bytes, Handle* h);
// Waits for a child started that way; its exit status, or 128 + the signal.
int plat_wait_child(int child, int* status);

// ---- the terminal, read a key at a time (terminal.cpp) --------------------------
//
// For a program that works with the user at a terminal: standard input is
// put in a keys mode (each key arrives as it is typed, unechoed, Ctrl-S and
// Ctrl-Q passed on as keys) and the terminal's own mode is put back on every
// way out: at the end of the session, at plat_exit, and before a stop or an
// end by a signal.  The signals that matter at a terminal (the keyboard
// interrupt, SIGTERM, SIGHUP, SIGQUIT, SIGTSTP, SIGCONT and SIGWINCH) are
// only noted, and only while the session waits for a key, so that the
// program takes them in its own order.  (plat_is_terminal, above, tells
// whether a handle is a terminal.)

// Saves the mode of the terminal on standard input and sets the keys mode.
int plat_terminal_begin();
// Puts the saved mode back and the signals as they were.  Safe to call when
// no session is open.
void plat_terminal_end();

// What happened at the terminal since the last look, as bits.
inline constexpr unsigned kTerminalResized = 1;    // SIGWINCH: draw again
inline constexpr unsigned kTerminalContinued = 2;  // SIGCONT: keys mode set again
inline constexpr unsigned kTerminalStop = 4;       // SIGTSTP (Ctrl-Z)
inline constexpr unsigned kTerminalEnd = 8;        // SIGTERM, SIGHUP or SIGQUIT
unsigned plat_terminal_events();

// Waits for typed bytes: up to `timeout_ms` milliseconds (-1: no limit).
// *got is 0 when the time ran out or a signal came (see the events and
// plat_interrupted).  The terminal gone is error 5.
int plat_terminal_read(void* buf, std::size_t n, std::size_t* got, int timeout_ms);

// The terminal's size in character cells; 0 for what it does not say.
void plat_terminal_size(int* rows, int* columns);

// Ctrl-Z: the terminal's mode put back, the program stopped as a shell
// expects, and, once it is continued, the keys mode set again.
void plat_terminal_suspend();

// Ends the program by the signal that kTerminalEnd noted, with the
// terminal's mode put back first.
[[noreturn]] void plat_terminal_end_by_signal();

// ---- the processor (processor.cpp) ------------------------------------------------

// True when the processor has the 32-byte vector instructions (AVX2) and the
// bit instructions that come with them (BMI1, BMI2), and the system keeps
// their registers: the faster searches are then used.  Read from what the
// C library found at start-up: asking the processor again costs more, under
// virtualisation, than the searches save on a short run.
bool plat_has_wide_vectors();

// The processors this process may run on: those of its affinity mask, or
// else those online; at least 1.
std::size_t plat_processor_count();

// ---- memory (memory.cpp) ------------------------------------------------------------

// Readies the memory allocator for threads that allocate while others fault
// pages in: one heap for them all, and freed memory kept, not handed back.
// A heap for each thread, and memory handed back to the host, change the
// process's memory map; each change waits for every page fault of the other
// threads, and they for it, which took more time than the work itself.
void plat_share_one_heap();

// Zeroed memory of `bytes`, or nullptr when none is left.  A block of 2 MB
// and more is aligned to 2 MB and asked to be backed by huge pages, so that
// a large hash table costs few page faults and few address translations.
void* plat_allocate_zeroed(std::size_t bytes);
// Gives back a block of plat_allocate_zeroed, with the same `bytes`.
void plat_release(void* block, std::size_t bytes);

}  // namespace telvarn
