// dictcheck: reads a dictionary file once, from its first line to its data
// end, reports every pair of neighbouring lines that is not in strictly
// ascending byte order, and prints how many lines it read.
//
// Only two lines are held at a time, each cut to its first 24 bytes, so the
// size of the dictionary does not matter to memory.  Each line is compared
// with the one just before it and with nothing else: after a line that is out
// of order, the next line is compared with that line, not with the greater
// one before it.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "common/byteorder.h"
#include "common/names.h"
#include "common/textfile.h"
#include "common/usage.h"

namespace telvarn {
namespace {

// The bytes of a line that are compared and shown.
constexpr std::size_t kLineCapacity = 24;
// The dictionary is read in bulk, one platform read per buffer.
constexpr std::size_t kDictionaryBufferSize = 8192;

// What --help shows.
constexpr std::string_view kHelp[] = {
    "Usage: dictcheck [dictionary-file]",
    "Reports every pair of neighbouring lines of the dictionary file that is",
    "not in strictly ascending byte order, and counts its lines.  The",
    "dictionary file defaults to TELVARN.LIS in the current directory.",
    "",
    "  --help     show this help and exit",
    "  --version  show the version and exit",
};

using Line = FixedString<kLineCapacity>;

// Argument 1 whole, or the default dictionary in the current directory: no
// prompt and no search along PATH.
Name dictionary_name() {
  Name name;
  name.assign(arg_count() == 0 ? kDictionaryName : arg(1));
  return name;
}

// True when `current` may follow `previous` in a dictionary.
bool in_order(const Line& previous, const Line& current) {
  return less_bytes(previous.view(), current.view());
}

}  // namespace
}  // namespace telvarn

int main(int argc, char** argv, char** envp) {
  using namespace telvarn;
  start_program(argc, argv, envp);
  answer_help_or_version("dictcheck", kHelp);

  // The file name; later arguments are ignored.
  const Name name = dictionary_name();

  // Not a checked open: a dictionary that cannot be opened ends
  // the run with the run-time error report and nothing else.
  TextFile dictionary;
  unsigned char buffer[kDictionaryBufferSize];
  open_read(dictionary, name.view(), buffer);
  check();

  write_line(std_out(), "CHECKING  ", name);
  check();

  // The first line, read without an end-of-file test: an empty file
  // still counts one line.
  Line current{};
  Line previous{};
  read_line(dictionary, current);
  check();
  std::int64_t line_count = 1;

  // Each further line against the one before it, to the data end.
  for (;;) {
    const bool at_end = at_eof(dictionary);
    check();
    if (at_end) break;
    previous = current;
    read_line(dictionary, current);
    check();
    ++line_count;
    if (!in_order(previous, current)) {
      write_line(std_out(), previous, "  ", current);
      check();
    }
  }

  close(dictionary);
  check();

  write_line(std_out(), "Dictionary contains ", line_count, " words.");
  check();

  halt();
}
