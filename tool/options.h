// The command line of the Linux tools, read by getopt_long under one set of
// rules for both:
//
//   - short options may be grouped ("-ln5"), and take their value joined
//     ("-n5") or as the next argument ("-n 5");
//   - a long option takes its value after "=" ("--fix=FILE") or as the next
//     argument ("--fix FILE");
//   - options and operands come in any order, whatever the environment
//     says (POSIXLY_CORRECT included), and in the order they are written;
//   - "--" ends the options, and "-" alone is an operand;
//   - the value of an option is the next argument, whatever it is.
//
// The reader only tells what each argument is; the program says what is
// wrong with a bad one, in its own words, and ends.  getopt keeps its place
// in globals, so one command line is read at a time.
#pragma once

#include <getopt.h>

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace telvarn {

// One option a program takes.
struct OptionRule {
  int code = 0;                     // its letter, or a number above 255 for a long-only one
  const char* long_name = nullptr;  // null: a letter only
  bool takes_value = false;
};

// How a long option may be written: by its whole name only, or also by any
// start of it that names no other, as getopt_long takes it.
enum class LongNames { kWholeOnly, kUniqueStart };

enum class ArgumentKind {
  kOption,         // `code`, with `value` when it takes one
  kOperand,        // `value`
  kEnd,            // every argument has been read
  kUnknown,        // `spelled` is no option of the program
  kMissingValue,   // `spelled` takes a value and no argument is left
  kUnwantedValue,  // the long option `spelled` takes no value, and "=" gave it one
};

struct Argument {
  ArgumentKind kind = ArgumentKind::kEnd;
  int code = 0;
  std::string_view value;
  // The option as written: "-x", or "--name" without what follows an "=".
  std::string spelled;
  // The whole argument that holds it ("--name=1", "-lx").
  std::string_view written;
  bool long_option = false;
};

// Where the reading of a command line stands.
struct CommandLine {
  int argc = 0;
  char** argv = nullptr;
  LongNames long_names = LongNames::kWholeOnly;
  std::vector<OptionRule> rules;
  std::string letters;               // getopt's option string
  std::vector<option> long_options;  // getopt_long's table, ended by a zero entry
  bool in_group = false;             // within a group of short options
  bool options_ended = false;        // past "--" or the last option
  int next_operand = 0;              // once the options have ended
};

// Starts reading argv[1..argc) with the options `rules`.
void start_command_line(CommandLine& line, int argc, char** argv,
                        std::span<const OptionRule> rules, LongNames long_names);

// The next argument.  After a bad option (kUnknown, kMissingValue,
// kUnwantedValue) the program ends; what the reader gives after one is
// unspecified.
Argument next_argument(CommandLine& line);

}  // namespace telvarn
