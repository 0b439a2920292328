// Running a program on a pseudo-terminal, as a user at the console would:
// its standard input, output and error are the terminal.  By default the
// terminal is in raw mode, so the bytes the program writes arrive unchanged
// and nothing typed is echoed; in the terminal's normal (cooked) mode Enter
// arrives as LF and typed text is echoed, as at a real console.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace harness {

struct Terminal {
  int master = -1;
  int pid = -1;
  std::string seen;  // everything the program has written so far
  // The terminal's mode once the program has ended (see wait_for_exit):
  // whether lines are read whole and typed text echoed, as a shell expects.
  bool canonical_after = false;
  bool echo_after = false;
};

// Starts `exe` with `args` in `cwd`, environment `env`, on a new terminal.
// Throws std::runtime_error when no terminal can be had.
Terminal start_on_terminal(const std::string& exe, const std::vector<std::string>& args,
                           const std::string& cwd, const std::vector<std::string>& env,
                           bool cooked = false);

// Starts `exe` as a job of a small shell on a new terminal in its normal
// mode, so that Ctrl-Z stops it as at a real terminal.  When the job stops
// the shell takes the terminal back and writes kJobStopped; a line typed
// then (as "fg") continues the job in the foreground.  The shell ends with
// the job's exit status (128 + N when killed by signal N).
inline constexpr std::string_view kJobStopped = "[stopped]";
Terminal start_as_job(const std::string& exe, const std::vector<std::string>& args,
                      const std::string& cwd, const std::vector<std::string>& env);

// Reads until `text` is in `seen`; false when it has not come within the
// time, a limit only against a hung run.
bool wait_for(Terminal& t, std::string_view text, int timeout_ms = 60000);

// Reads until `text` is in `seen` at or after `from`.
bool wait_for_after(Terminal& t, std::size_t from, std::string_view text, int timeout_ms = 60000);

// Types `bytes` at the terminal.
void type(Terminal& t, std::string_view bytes);

// Reads until the program has closed the terminal, then returns its exit
// status (128 + N when killed by signal N, -1 when it does not end in time)
// and notes the terminal's mode it left.
int wait_for_exit(Terminal& t, int timeout_ms = 60000);

// Gives the terminal a new size; the program gets SIGWINCH.
void resize(Terminal& t, int rows, int columns);

// The terminal's mode now: whether lines are read whole, and typed text
// echoed.
void terminal_mode(const Terminal& t, bool* canonical, bool* echo);

}  // namespace harness
