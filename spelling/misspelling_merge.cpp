#include "spelling/misspelling_merge.h"

#include <bit>
#include <cstdint>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "common/byteorder.h"
#include "common/wordwise.h"
#include "spelling/wordlength.h"

namespace telvarn {

namespace {

// A line of either list as the merge keeps it: its first 16 bytes, the
// length of the longest word.
using ListLine = FixedString<kMaxWordLength>;

// What the search for the next line that can matter knows of the word looked
// up: its first two bytes, and its first eight as one number, the first byte
// highest and zeros after its end.  `usable` is false for a word that holds a
// line-end byte or a Ctrl-Z among those eight, or starts with a byte no
// higher than them; such a word is looked up line by line.
struct WordKey {
  bool usable = false;
  unsigned char first = 0;
  unsigned char second = 0;
  std::uint64_t value = 0;
};

WordKey word_key(std::string_view word) {
  WordKey key;
  if (word.empty() || static_cast<unsigned char>(word[0]) <= kCtrlZ) return key;
  unsigned char bytes[8] = {};
  std::size_t n = word.size() < 8 ? word.size() : 8;
  for (std::size_t i = 0; i < n; ++i) {
    unsigned char b = static_cast<unsigned char>(word[i]);
    if (b == kCR || b == kLF || b == kCtrlZ) return key;
    bytes[i] = b;
  }
  for (unsigned char b : bytes) key.value = key.value << 8 | b;
  key.first = bytes[0];
  key.second = bytes[1];
  key.usable = true;
  return key;
}

// The eight bytes at `p` as one number, the first byte highest.
inline std::uint64_t leading_key(const unsigned char* p) {
  if constexpr (wordwise::kWordwise) return wordwise::byte_swap(wordwise::load8(p));
  std::uint64_t v = 0;
  for (int i = 0; i < 8; ++i) v = v << 8 | p[i];
  return v;
}

// True when the line that starts at `p`, with at least eight bytes from `p`
// in the buffer, is surely less than the word.  Its first eight bytes are
// compared as they lie, the line end and what follows it included: the line
// end is below every byte of the word, so it stands where the line is a
// proper prefix of the word, and a line the word is a prefix of never
// compares less, the word being padded with zeros.
inline bool surely_less(const unsigned char* p, const WordKey& key) {
  return leading_key(p) < key.value;
}

inline bool is_line_end(unsigned char b) { return b == kCR || b == kLF; }

// Whether the search stops at byte `i` of the `n` in the buffer: at a
// Ctrl-Z, or at a line start (`line_start`) whose line may not be less.
inline bool stops_at(const unsigned char* base, std::size_t i, std::size_t n, bool line_start,
                     const WordKey& key) {
  unsigned char b = base[i];
  if (b == kCtrlZ) return true;
  return line_start && b >= key.first && (i + 8 > n || !surely_less(base + i, key));
}

// Among the places from `i` that `stops` marks (bit k for place i + k), the
// first where the search stops: `i` is set to it and *stopped to true.
inline bool first_stop(const unsigned char* base, std::size_t& i, unsigned stops,
                       const WordKey& key, bool* stopped) {
  for (; stops != 0; stops &= stops - 1) {
    std::size_t at = i + std::size_t(std::countr_zero(stops));
    if (base[at] == kCtrlZ || !surely_less(base + at, key)) {
      i = at;
      *stopped = true;
      return true;
    }
  }
  return false;
}

// The searches below look at many places together: a line is passed there
// when its first byte is below the word's, or equal to it with the second
// below the word's second, and otherwise by its first eight bytes
// (`surely_less`).  Each looks at base[i, n) while its block and eight bytes
// more lie in the buffer, the byte before each place too, and returns the
// place where it stops (a Ctrl-Z, or a line start whose line may not be
// less), or, with *stopped false, the first place it did not look at.
#if defined(__SSE2__)
std::size_t search_by_sixteen(const unsigned char* base, std::size_t i, std::size_t n,
                              const WordKey& key, bool* stopped) {
  using namespace wordwise;
  for (; i + 24 <= n; i += 16) {
    Lanes x = load16(base + i);
    Lanes before = load16(base + i - 1);
    Lanes starts = either(equal_lanes(before, kCR), equal_lanes(before, kLF));
    Lanes second_below = but_not(equal_lanes(x, key.first),
                                 at_least_lanes(load16(base + i + 1), key.second));
    Lanes may_matter = but_not(at_least_lanes(x, key.first), second_below);
    unsigned stops = lane_mask(either(both(starts, may_matter), equal_lanes(x, kCtrlZ)));
    if (stops != 0 && first_stop(base, i, stops, key, stopped)) return i;
  }
  *stopped = false;
  return i;
}
#endif

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
// The same search thirty-two places at a time, on processors that have the
// instructions for it.
const bool kThirtyTwoAtATime = plat_has_wide_vectors();

__attribute__((target("avx2"))) std::size_t search_by_thirty_two(const unsigned char* base,
                                                                 std::size_t i, std::size_t n,
                                                                 const WordKey& key,
                                                                 bool* stopped) {
  const __m256i cr = _mm256_set1_epi8(char(kCR));
  const __m256i lf = _mm256_set1_epi8(char(kLF));
  const __m256i ctrl_z = _mm256_set1_epi8(char(kCtrlZ));
  const __m256i first = _mm256_set1_epi8(char(key.first));
  const __m256i second = _mm256_set1_epi8(char(key.second));
  for (; i + 40 <= n; i += 32) {
    __m256i x = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(base + i));
    __m256i before = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(base + i - 1));
    __m256i after = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(base + i + 1));
    __m256i starts = _mm256_or_si256(_mm256_cmpeq_epi8(before, cr), _mm256_cmpeq_epi8(before, lf));
    __m256i second_high = _mm256_cmpeq_epi8(_mm256_max_epu8(after, second), after);
    __m256i second_below = _mm256_andnot_si256(second_high, _mm256_cmpeq_epi8(x, first));
    __m256i first_high = _mm256_cmpeq_epi8(_mm256_max_epu8(x, first), x);
    __m256i may_matter = _mm256_andnot_si256(second_below, first_high);
    unsigned stops = unsigned(_mm256_movemask_epi8(
        _mm256_or_si256(_mm256_and_si256(starts, may_matter), _mm256_cmpeq_epi8(x, ctrl_z))));
    if (stops != 0 && first_stop(base, i, stops, key, stopped)) return i;
  }
  *stopped = false;
  return i;
}
#endif

// Moves `list`, which stands at the start of a line, past the lines that
// follow and are surely less than the word, without reading them one by one.
// Those are the lines the line-at-a-time walk would read and pass, whatever
// the order of the list.  It stops in front of the first line that may be
// equal or greater, in front of a Ctrl-Z (which ends the text inside
// whatever line it stands), or at the physical end.  The buffer is refilled
// where the walk would refill it.
//
// A line start is the byte after a CR or an LF; for a CR LF that is the LF,
// a byte below the word's first, which is passed.
void skip_lesser_lines(TextFile& list, const WordKey& key) {
  bool line_start = true;
  for (;;) {
    if (list.pos >= list.count && (error_pending() || !refill(list))) return;
    const unsigned char* base = list.buffer;
    std::size_t i = list.pos;
    const std::size_t n = list.count;
    // The first place with what came before it; after that, the byte before
    // each place lies in the buffer.
    if (stops_at(base, i, n, line_start, key)) {
      list.pos = i;
      return;
    }
    ++i;
    bool stopped = false;
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
    if (kThirtyTwoAtATime) i = search_by_thirty_two(base, i, n, key, &stopped);
#endif
#if defined(__SSE2__)
    if (!stopped) i = search_by_sixteen(base, i, n, key, &stopped);
#endif
    if (stopped) {
      list.pos = i;
      return;
    }
    for (; i < n; ++i) {
      if (stops_at(base, i, n, is_line_end(base[i - 1]), key)) {
        list.pos = i;
        return;
      }
    }
    line_start = is_line_end(base[n - 1]);
    list.pos = n;
  }
}

// Reads `list` forward until its current line is no longer less than `word`
// or its text ends.  The comparison comes first: a line already at or past
// the word costs no end-of-file test and no read.  The lines surely less than
// the word are passed unread; the line left current at the end of the text
// may then be an earlier one than the last, but like it less than this word
// and every later one, so no answer changes.
void catch_up(TextFile& list, ListLine& current, std::string_view word) {
  if (!less_bytes(current.view(), word)) return;
  WordKey key = word_key(word);
  do {
    if (key.usable) skip_lesser_lines(list, key);
    bool end = at_eof(list);
    check();
    if (end) return;
    read_line(list, current);
    check();
  } while (less_bytes(current.view(), word));
}

}  // namespace

bool known_word(ListWalk& walk, std::string_view word) {
  catch_up(*walk.dictionary, walk.dictionary_word, word);
  if (walk.dictionary_word.view() == word) return true;
  if (walk.alternate != nullptr) catch_up(*walk.alternate, walk.alternate_word, word);
  return walk.alternate_word.view() == word;
}

std::int64_t merge_misspellings(const WordTable& table, TextFile& dictionary,
                                TextFile* alternate, TextFile& misspellings) {
  write_line(std_out(), "CHECKING SPELLING");
  check();

  std::int64_t errors = 0;
  ListWalk walk;
  walk.dictionary = &dictionary;
  walk.alternate = alternate;
  for (std::size_t i = 1; i <= word_count(table); ++i) {
    std::string_view word = table_entry(table, i);
    if (known_word(walk, word)) continue;
    write_line(misspellings, word);
    check();
    ++errors;
  }

  close(dictionary);
  check();
  write(misspellings, Byte{kCtrlZ});
  check();
  close(misspellings);
  check();
  if (alternate != nullptr) {
    close(*alternate);
    check();
  }
  return errors;
}

}  // namespace telvarn
