#include "dictcheck/neighbours.h"

#include <bit>
#include <cstring>

#include "common/byteorder.h"
#include "common/textfile.h"
#include "common/wordwise.h"

namespace telvarn {

LineRun start_line_run(const unsigned char* bytes, std::size_t count, std::size_t pos,
                       std::string_view previous) {
  LineRun run;
  run.bytes = bytes;
  run.pos = pos;
  run.previous = previous;
  // Nothing from the first Ctrl-Z on is text: the run stays in front of it.
  const void* ctrl_z = pos < count ? std::memchr(bytes + pos, kCtrlZ, count - pos) : nullptr;
  run.text_end = ctrl_z != nullptr ? std::size_t(static_cast<const unsigned char*>(ctrl_z) - bytes) : count;
  return run;
}

#if defined(__SSE2__)

namespace {

using namespace wordwise;

// The bytes of `x` that are CR or LF: bit i for byte i.
unsigned line_end_lanes(Lanes x) {
  return lane_mask(either(equal_lanes(x, kCR), equal_lanes(x, kLF)));
}

// The last byte of each line end among the 64 bytes from `p`: an LF, or a
// CR with no LF after it.  Bit i for byte i; p[64] is looked at for the LF
// after a CR at p[63].  With no Ctrl-Z among them, a line starts after each.
[[gnu::always_inline]] inline std::uint64_t line_end_bits(const unsigned char* p) {
  Lanes x0 = load16(p), x1 = load16(p + 16), x2 = load16(p + 32), x3 = load16(p + 48);
  std::uint64_t cr = lane_mask64(equal_lanes(x0, kCR), equal_lanes(x1, kCR), equal_lanes(x2, kCR),
                                 equal_lanes(x3, kCR));
  std::uint64_t lf = lane_mask64(equal_lanes(x0, kLF), equal_lanes(x1, kLF), equal_lanes(x2, kLF),
                                 equal_lanes(x3, kLF));
  std::uint64_t lf_after = (lf >> 1) | (std::uint64_t(p[64] == kLF) << 63);
  return lf | (cr & ~lf_after);
}

// The text of the line from `start` to `next`, where the line after it
// starts: without its line end, and cut to the compared bytes.
std::string_view text_before(const unsigned char* start, const unsigned char* next) {
  std::size_t length = std::size_t(next - start) - 1;
  if (next[-1] == kLF && length > 0 && next[-2] == kCR) --length;
  if (length > kLineCapacity) length = kLineCapacity;
  return {reinterpret_cast<const char*>(start), length};
}

// The text of the line at `previous`, before the one at `next`: the line the
// run was given, or one it took from the buffer.
std::string_view previous_text(const LineRun& run, const unsigned char* previous,
                               const unsigned char* next) {
  if (previous == reinterpret_cast<const unsigned char*>(run.previous.data())) return run.previous;
  return text_before(previous, next);
}

}  // namespace

// Each line is compared with the one before it on the 16 bytes from each
// one's start.  `previous_ends` marks the bytes among the previous line's 16
// that are CR or LF (every byte from its end on, for a line given by its
// length), `ends` those of the current line.  The first byte that either
// differs or ends one of the two lines decides:
// - a byte that ends neither line: the lines differ there, and the one with
//   the lower byte sorts first;
// - the end of the previous line only: it is a proper prefix, in order;
// - the end of the current line: it is a prefix of the previous one, or the
//   same text: out of order.
// With no such byte among the 16, both lines are longer than that and begin
// alike: the plain comparison of their texts decides.
//
// Where the next line starts is the next bit of `starts`, the line ends of
// the 64 bytes from `block` moved up by one; the last one of a block carries
// into the next block's first bit.  A block is taken only when it and the
// byte after it lie before the text end, so that every line taken lies whole
// before it, and no Ctrl-Z is among its bytes.  The loads of 16 bytes from a
// line's start reach at most 15 bytes past the data end, into the room
// after it: bytes after a line's end never decide.
//
// Built twice where the compiler can (next_pair_out_of_order below): for
// every x86-64 processor, and for those with AVX2, whose three-operand forms
// of the same sixteen-byte instructions and bit instructions (BMI) save a
// fifth of the work.
[[gnu::always_inline]] inline bool search_pairs(LineRun& run, std::string_view* current) {
  const unsigned char* const bytes = run.bytes;
  const unsigned char* line = bytes + run.pos;
  const unsigned char* block = run.block;
  std::uint64_t starts = run.starts;
  std::uint64_t carry = run.carry;
  if (block == nullptr) {
    if (run.text_end < run.pos + 65) return false;
    block = line;
    std::uint64_t line_ends = line_end_bits(block);
    starts = line_ends << 1;
    carry = line_ends >> 63;
  }
  const unsigned char* const last_block = bytes + run.text_end - 65;

  const unsigned char* previous = reinterpret_cast<const unsigned char*>(run.previous.data());
  Lanes previous_bytes = load16(previous);
  unsigned previous_ends = run.previous.size() < 16 ? (0xFFFFu << run.previous.size()) & 0xFFFFu : 0u;

  std::int64_t lines = run.lines;
  for (;;) {
    while (starts == 0) {
      if (block + 64 > last_block) {
        run.previous = previous_text(run, previous, line);
        run.pos = std::size_t(line - bytes);
        run.lines = lines;
        return false;
      }
      block += 64;
      std::uint64_t line_ends = line_end_bits(block);
      starts = (line_ends << 1) | carry;
      carry = line_ends >> 63;
    }
    const unsigned char* next = block + std::countr_zero(starts);
    starts &= starts - 1;

    Lanes x = load16(line);
    unsigned ends = line_end_lanes(x);
    unsigned differ = ~lane_mask(equal_lanes(x, previous_bytes)) & 0xFFFFu;
    unsigned lower = lane_mask(at_most_lanes(previous_bytes, x));
    unsigned deciding = differ | previous_ends | ends;
    unsigned in_order = (lower | previous_ends) & ~ends;
    ++lines;
    if ((in_order & deciding & (0u - deciding)) == 0) [[unlikely]] {
      std::string_view before = previous_text(run, previous, line);
      std::string_view text = text_before(line, next);
      if (deciding != 0 || !less_bytes(before, text)) {
        run.previous = before;
        *current = text;
        run.pos = std::size_t(next - bytes);
        run.lines = lines;
        run.block = block;
        run.starts = starts;
        run.carry = carry;
        return true;
      }
    }
    previous = line;
    previous_bytes = x;
    previous_ends = ends;
    line = next;
  }
}

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define TELVARN_WIDE_SEARCH 1
[[gnu::target("avx2,bmi,bmi2")]] bool search_pairs_wide(LineRun& run, std::string_view* current) {
  return search_pairs(run, current);
}
const bool kWideSearch = plat_has_wide_vectors();
#endif

bool next_pair_out_of_order_plain(LineRun& run, std::string_view* current) {
  return search_pairs(run, current);
}

bool next_pair_out_of_order(LineRun& run, std::string_view* current) {
#if defined(TELVARN_WIDE_SEARCH)
  if (kWideSearch) return search_pairs_wide(run, current);
#endif
  return search_pairs(run, current);
}

#else

// Without the sixteen-byte instructions every line is read step by step.
bool next_pair_out_of_order_plain(LineRun&, std::string_view*) { return false; }
bool next_pair_out_of_order(LineRun&, std::string_view*) { return false; }

#endif

}  // namespace telvarn
