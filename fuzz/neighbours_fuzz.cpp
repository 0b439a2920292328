// Fuzzes dictcheck's in-place comparison of neighbouring lines: the run of
// lines compared sixteen bytes at a time, with one line read step by step
// wherever the run stops, as dictcheck's loop does, against a model that
// reads every line step by step and compares the texts as strings.  Both
// must give the same pairs out of order, in the same order, and the same
// count of lines.
//
// Input: byte 0 says where the first line is held (its own storage, or in
// place), picks the bytes laid in the room after the data, and with its high
// bit asks for the build for every processor instead of the one this
// processor runs; the rest is the buffer's data.
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/byteorder.h"
#include "common/textfile.h"
#include "dictcheck/neighbours.h"
#include "fuzz/memfile.h"

using namespace telvarn;

namespace {

using Pairs = std::vector<std::pair<std::string, std::string>>;

// The line at `pos`, step by step: its text up to a CR, an LF, a Ctrl-Z or
// the data end, cut to the compared bytes; `pos` moves past its line end.
std::string_view line_by_steps(const unsigned char* bytes, std::size_t count, std::size_t& pos) {
  std::size_t start = pos;
  while (pos < count && bytes[pos] != kCR && bytes[pos] != kLF && bytes[pos] != kCtrlZ) ++pos;
  std::size_t length = pos - start;
  if (pos < count && bytes[pos] == kCR) {
    ++pos;
    if (pos < count && bytes[pos] == kLF) ++pos;
  } else if (pos < count && bytes[pos] == kLF) {
    ++pos;
  }
  if (length > kLineCapacity) length = kLineCapacity;
  return {reinterpret_cast<const char*>(bytes + start), length};
}

bool at_text_end(const unsigned char* bytes, std::size_t count, std::size_t pos) {
  return pos == count || bytes[pos] == kCtrlZ;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const std::size_t count = size - 1;
  // The data, then the room a comparison may load from, holding line ends
  // or letters so that bytes after the data never pass for a line's.
  std::vector<unsigned char> buffer(count + kNeighbourRoom);
  if (count > 0) std::memcpy(buffer.data(), data + 1, count);
  static constexpr unsigned char kRoomBytes[] = {kCR, kLF, 'a', 0xFF};
  for (std::size_t i = 0; i < kNeighbourRoom; ++i)
    buffer[count + i] = kRoomBytes[((data[0] >> 1) + i * ((data[0] >> 3) & 1)) % 4];
  const unsigned char* bytes = buffer.data();

  // The model: every line step by step.
  Pairs expected;
  std::int64_t expected_lines = 1;
  std::size_t pos = 0;
  std::string before(line_by_steps(bytes, count, pos));
  while (!at_text_end(bytes, count, pos)) {
    std::string line(line_by_steps(bytes, count, pos));
    ++expected_lines;
    if (!(before < line)) expected.emplace_back(before, line);
    before = line;
  }

  // dictcheck's way: runs in place, one line step by step between them.  The
  // first line is held in its own storage, as a line read by read_line is,
  // or in place.
  Pairs found;
  std::int64_t lines = 1;
  pos = 0;
  std::string_view previous = line_by_steps(bytes, count, pos);
  char own[kLineCapacity];
  std::memset(own, kCR, sizeof own);
  if (data[0] & 1) {
    std::memcpy(own, previous.data(), previous.size());
    previous = std::string_view(own, previous.size());
  }
  for (;;) {
    LineRun run = start_line_run(bytes, count, pos, previous);
    std::string_view current;
    const bool plain = (data[0] & 0x80) != 0;
    while (plain ? next_pair_out_of_order_plain(run, &current)
                 : next_pair_out_of_order(run, &current)) {
      found.emplace_back(std::string(run.previous), std::string(current));
      run.previous = current;
    }
    if (run.pos < pos || run.pos > count) fuzz::fail("run position");
    pos = run.pos;
    previous = run.previous;
    lines += run.lines;
    if (at_text_end(bytes, count, pos)) break;
    std::string_view line = line_by_steps(bytes, count, pos);
    ++lines;
    if (!less_bytes(previous, line)) found.emplace_back(std::string(previous), std::string(line));
    previous = line;
  }

  if (lines != expected_lines) fuzz::fail("line count");
  if (found != expected) fuzz::fail("pairs out of order");
  return 0;
}
