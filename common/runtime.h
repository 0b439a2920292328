// The run-time: the pending error and its check, the fatal stop and the
// halt, program start, the arguments and the environment.
//
// Errors are numbers.  A failing operation leaves its number pending; while
// one is pending every read, test and write of a text file does nothing.
// The program makes the error check after each operation (`check`), which
// turns a pending number into the fatal stop; a checked open instead asks
// for the number with `open_result` and reports the failure itself.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "common/platform.h"

namespace telvarn {

struct TextFile;

// Names and arguments keep at most this many bytes.
inline constexpr std::size_t kNameCapacity = 255;

// ---- the pending error -------------------------------------------------

// The place of an error check in the source, taken at the call site the way
// a default argument of __builtin_FILE/__builtin_LINE is (both compilers we
// build with support it; std::source_location is not available to all).
struct Location {
  const char* file_ = "";
  unsigned line_ = 0;
  static constexpr Location current(const char* file = __builtin_FILE(),
                                    unsigned line = __builtin_LINE()) {
    return {file, line};
  }
  constexpr const char* file_name() const { return file_; }
  constexpr unsigned line() const { return line_; }
};

namespace error_detail {
// The program's one pending error; 0 when none.  Read here so that the test
// in every read and write stays inline; written only through the calls below.
extern int pending;
}  // namespace error_detail

inline bool error_pending() { return error_detail::pending != 0; }
// Stores a failure, unless one is already pending.
void set_error(int number);
// Takes the pending number and clears it, whatever it is: for the code that
// must undo something before it reports the failure.
int take_error();
// Drops the pending number: the failure stops nothing.
void clear_error();
// Takes the pending number and clears it (the query of a checked open); an
// interrupt is the fatal stop at once.
int open_result();

// The run-time error report "Runtime error NNN at SSSS:OOOO." and exit
// status `number`.  For the keyboard interrupt: standard output written out,
// no report, status 255.
[[noreturn]] void fatal_stop(
    int number, Location where = Location::current());

// The error check: the fatal stop when an error is pending.
inline void check(Location where = Location::current()) {
  if (error_pending()) fatal_stop(open_result(), where);
}

// Standard output written out, exit status 0.  When standard output cannot
// be written out, that is no success: the fatal stop with its number.
[[noreturn]] void halt(Location where = Location::current());

// The location printed in the report: a number for the source file, the line.
std::string error_location(Location where);

// A C library's allocation failed (libunistring's case folding, for one,
// returns no memory rather than calling operator new): the run ends as when
// one of ours fails, through the new-handler in force, which is error 203
// in every program; with none installed, std::bad_alloc.
[[noreturn]] void library_memory_ran_out();

// ---- program start ------------------------------------------------------

// Sets up standard input and output, the interrupt, the arguments and the
// environment strings.  From here on an allocation that fails is the fatal
// stop 203 (the standard new-handler; a program that must undo something
// first installs its own).
void start_program(int argc, char** argv, char** envp);

TextFile& std_in();
TextFile& std_out();
// Standard error, for the companion programs' messages; the console
// programs never write to it.
TextFile& std_err();

std::size_t arg_count();
// Argument n from 1; empty past the count.  Cut to the name capacity.
std::string_view arg(std::size_t n);

// The environment strings, in the host's order (see plat_environment).
const std::vector<std::string>& environment_strings();

}  // namespace telvarn
