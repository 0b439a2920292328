// dictcheck: reads a dictionary file once, from its first line to its data
// end, reports every pair of neighbouring lines that is not in strictly
// ascending byte order, and prints how many lines it read.
//
// Only two lines are held at a time, each cut to its first 24 bytes, so the
// size of the dictionary does not matter to memory.  A line is compared where
// it lies in the read buffer; it is copied only when the buffer is about to
// be refilled under it, or when it does not lie whole in the buffer and is
// read the step-by-step way.  Each line is compared
// with the one just before it and with nothing else: after a line that is out
// of order, the next line is compared with that line, not with the greater
// one before it.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "common/byteorder.h"
#include "common/names.h"
#include "common/stamp.h"
#include "common/textfile.h"
#include "common/usage.h"
#include "dictcheck/neighbours.h"

namespace telvarn {
namespace {

// The dictionary is read in bulk, one platform read per buffer.
constexpr std::size_t kDictionaryBufferSize = 262144;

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

// A line's compared bytes: where they lie in the read buffer, or in `own`.
struct HeldLine {
  std::string_view text;
  Line own;
};

// The read buffer, with room after it for the 16 bytes that a line's
// comparison loads from wherever the line lies.
unsigned char g_buffer[kDictionaryBufferSize + kNeighbourRoom];

// Argument 1 whole, or the default dictionary in the current directory: no
// prompt and no search along PATH.
Name dictionary_name() {
  Name name;
  name.assign(arg_count() == 0 ? kDictionaryName : arg(1));
  return name;
}

// True when `current` may follow `previous` in a dictionary.
bool in_order(const HeldLine& previous, const HeldLine& current) {
  return less_bytes(previous.text, current.text);
}

// The line's bytes into its own storage: the buffer is about to be refilled.
void keep(HeldLine& line) {
  if (line.text.data() == line.own.text) return;
  line.own.assign(line.text);
  line.text = line.own.view();
}

// The next line into `line`: in place when it lies whole in the buffer, or
// else read into its own storage, after `previous` is kept from the refill.
[[gnu::always_inline]] inline void read_next(TextFile& dictionary, HeldLine& line, HeldLine& previous) {
  if (take_line_in_buffer(dictionary, kLineCapacity, &line.text)) return;
  keep(previous);
  read_line(dictionary, line.own);
  line.text = line.own.view();
}

// The lines that lie whole in the buffer, from the read position on, compared
// where they lie; each pair out of order is reported as it is found.  `last`
// is the line before the read position, and then the last line compared.
void compare_in_place(TextFile& dictionary, HeldLine& last, std::int64_t& line_count) {
  LineRun run = start_line_run(dictionary.buffer, dictionary.count, dictionary.pos, last.text);
  std::string_view current;
  while (next_pair_out_of_order(run, &current)) {
    write_line(std_out(), run.previous, "  ", current);
    check();
    run.previous = current;
  }
  dictionary.pos = run.pos;
  last.text = run.previous;
  line_count += run.lines;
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
  open_read(dictionary, name.view(), std::span(g_buffer).first(kDictionaryBufferSize));
  check();

  write_line(std_out(), "CHECKING  ", name);
  check();

  // A dictionary in the middle of an update has no order to check: an
  // update running on it is waited for, and one that was cut short is
  // reported, and the dictionary is not read.
  const bool cut_short = update_cut_short(dictionary);
  check();
  if (cut_short) {
    write_line(std_out(), "An update of ", name,
               " was interrupted; run dictupdate to finish or undo it.");
    check();
    close(dictionary);
    check();
    halt();
  }

  // The first line, read without an end-of-file test: an empty file
  // still counts one line.  The two lines take turns as the current one.
  HeldLine lines[2]{};
  std::size_t current = 0;
  read_next(dictionary, lines[current], lines[1]);
  check();
  std::int64_t line_count = 1;

  // Each further line against the one before it, to the data end.
  for (;;) {
    compare_in_place(dictionary, lines[current], line_count);
    // At the buffer's end the test refills it under the current line.
    if (dictionary.pos == dictionary.count) keep(lines[current]);
    const bool at_end = at_eof(dictionary);
    check();
    if (at_end) break;
    HeldLine& previous = lines[current];
    current ^= 1;
    read_next(dictionary, lines[current], previous);
    check();
    ++line_count;
    if (!in_order(previous, lines[current])) {
      write_line(std_out(), previous.text, "  ", lines[current].text);
      check();
    }
  }

  close(dictionary);
  check();

  write_line(std_out(), "Dictionary contains ", line_count, " words.");
  check();

  halt();
}
