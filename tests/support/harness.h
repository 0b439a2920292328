// Running the built programs in a fresh directory and looking at what they
// leave behind.
#pragma once

#include <map>
#include <string>
#include <vector>

namespace harness {

struct Run {
  std::string out;  // every byte written to standard output
  std::string err;  // standard error, which must stay empty
  int status = -1;  // exit status; 128 + N when killed by signal N; -1 on timeout
};

struct Options {
  std::string input;                    // standard input (closed after)
  std::vector<std::string> env;         // empty: a minimal environment
  bool inherit_env = false;             // take the test's own environment
  std::vector<std::string> extra_env;   // added to whichever of the above
  // A limit only against a hung run, never a measure of speed.
  int timeout_seconds = 60;
  // When true: standard input stays open, and once the program sleeps
  // waiting to read it, the program gets SIGINT, as from a Ctrl-C at a
  // prompt.
  bool interrupt_when_waiting = false;
  // When true: standard input stays open, and empty, until the program ends.
  bool hold_input = false;
  // Never under valgrind, even in the valgrind mode (see run).
  bool no_valgrind = false;
};

// True when TELVARN_VALGRIND=1 is in the test's environment.
bool valgrind_mode();

// Runs `exe` with `args` in directory `cwd`.
//
// In the valgrind mode a program of the suite (an ELF file outside the
// system's directories) runs under `valgrind --error-exitcode=99 -q
// --leak-check=no`, with a longer timeout; what valgrind finds goes to
// standard error, which the tests expect empty, and the exit status
// becomes 99.  Runs that preload the fault injector, that interrupt the program, or
// that ask for no_valgrind run the program directly.
//
// Throws std::runtime_error when the run cannot be started or waited for
// (no pipe, no process).
Run run(const std::string& exe, const std::vector<std::string>& args,
        const std::string& cwd, const Options& options = {});

// A fresh directory under the temporary area, removed afterwards.
struct TempDir {
  std::string path;
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  std::string operator/(const std::string& name) const { return path + "/" + name; }
};

void write_file(const std::string& path, const std::string& bytes);
std::string read_file(const std::string& path);
bool file_exists(const std::string& path);
// Every regular file under `dir`, by relative path, with its bytes.
std::map<std::string, std::string> files_in(const std::string& dir);

// "a\r\nb\r\n" from {"a", "b"}: entries with CR LF line ends.
std::string crlf_lines(const std::vector<std::string>& lines);
// A word-list file: CR LF entries, then one Ctrl-Z.
std::string word_list(const std::vector<std::string>& entries);

// Shows control bytes readably in failure messages.
std::string visible(const std::string& bytes);

}  // namespace harness
