// Neighbouring lines of a dictionary compared where they lie in its read
// buffer, sixteen bytes at a time, with no copy and no decoding of one line
// after another.
//
// The line ends of 64 bytes at a time are found at once, so that where the
// next line starts is known from a mask, not from the bytes of the line
// before it; each line is then compared with the one before it by the first
// of its 16 bytes that differs from the other line's or ends one of them.
// The step-by-step read (read_line, take_line_in_buffer and the plain
// comparison of strings) takes every line this run leaves: those near the
// buffer's end, and those from a Ctrl-Z on.  Both give the same pairs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace telvarn {

// The bytes of a line that are compared and shown.
inline constexpr std::size_t kLineCapacity = 24;
// The bytes after a buffer's data that a comparison may load: they need not
// hold anything in particular, only be there.
inline constexpr std::size_t kNeighbourRoom = 16;

// Lines of a buffer being compared in place.
struct LineRun {
  const unsigned char* bytes = nullptr;  // the buffer, with kNeighbourRoom bytes of room after the data
  std::size_t text_end = 0;              // the data end, or the first Ctrl-Z before it
  std::size_t pos = 0;                   // the start of the next line to compare
  // The line before it, its first kLineCapacity bytes; its storage holds 16
  // bytes from its start.
  std::string_view previous;
  std::int64_t lines = 0;                // lines compared so far
  // Where the search for line starts stands, kept from one pair out of order
  // to the next: the block of 64 bytes it is in (none before the first
  // line), the starts found there after `pos`, and the line end that its
  // last byte carries into the next block.
  const unsigned char* block = nullptr;
  std::uint64_t starts = 0;
  std::uint64_t carry = 0;
};

// A run from the line at `pos` of the `count` bytes of `bytes`, the line
// before it being `previous`.
LineRun start_line_run(const unsigned char* bytes, std::size_t count, std::size_t pos,
                       std::string_view previous);

// Compares the lines from `run.pos` on, each with the one before it, as long
// as the next line's start is found in a block of 64 bytes that lies, with
// the byte after it, before the text end: the lines of about the last 65 to
// 128 bytes before it are left to the step-by-step read.  True at a pair out
// of order: `run.previous` is the pair's first line, `*current` its second,
// and `run.pos` is after the second; the caller reports the pair, makes
// `*current` the previous line and goes on.  False in front of the first
// line that is left to the step-by-step read, `run.previous` being the line
// before it.
bool next_pair_out_of_order(LineRun& run, std::string_view* current);

// The same, built for every x86-64 processor whatever this one has: the
// fuzz target holds both builds to the step-by-step read.
bool next_pair_out_of_order_plain(LineRun& run, std::string_view* current);

}  // namespace telvarn
