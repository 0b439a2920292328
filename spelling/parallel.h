// The parallel scan: a large source file cut into chunks that a pool of
// threads scans at once, each into a word table of its own; the tables are
// then united, split by hash, and the words sorted once.
//
// Why the words come out exactly as the one-by-one scan gives them: a byte
// that is neither a letter nor an apostrophe always leaves the scanner
// outside a word, at the start of a next word (or skipping separators before
// one, which comes to the same).  So every chunk begins just after such a
// byte, and a thread scanning from there meets the same words as the scan of
// the whole file.  The text ends where the scan of the whole file would stop
// at a Ctrl-Z: the chunk holding it stops there, and later chunks count for
// nothing.
//
// Only a regular file opened by name is scanned this way, for it is read
// with positioned reads; standard input, pipes and devices are scanned one
// byte after another as always.
#pragma once

#include <cstddef>
#include <cstdint>

#include "common/textfile.h"
#include "spelling/wordtable.h"

namespace telvarn {

// How a file is cut up and by how many threads.  Tests use tiny chunks and
// blocks to put the cuts everywhere.
struct ScanPlan {
  std::size_t threads = 1;         // 1: the one-by-one scan instead
  std::int64_t chunk_bytes = 0;    // the file is cut near every multiple of this
  std::size_t block_bytes = 0;     // each thread reads its chunk this much at a time
};

inline constexpr std::size_t kMostScanThreads = 64;

// The plan for a file of `size` bytes on `processors` processors: enough
// bytes for each thread that it pays for itself, so that a small file or a
// machine of one processor keeps the one-by-one scan.
ScanPlan plan_scan(std::int64_t size, std::size_t processors);

// Scans the regular file open on `h`, `size` bytes long when planned (the
// last chunk reads on to the physical end), into `table`, which is left
// finished, and adds the words of 2 or more characters to `total_words`.
// Returns 0, or the error number that the one-by-one scan would leave
// pending: that of a failing read, 203 when no memory is left, the
// interrupt.  After a failure the table and the count are of no use.
int scan_in_chunks(Handle h, std::int64_t size, const ScanPlan& plan, WordTable& table,
                   std::int64_t& total_words);

// The checker's hook: scans `source` in chunks when it is a regular file
// large enough for the processors at hand and nothing of it has been read
// yet.  True when it did: the table is finished and the count added, or the
// interrupt is pending.  False when the one-by-one scan must do it: for a
// small file, standard input or a pipe, and after any other failure of the
// parallel scan (a read, memory), so that a failure is always that of the
// one-by-one scan.
bool scan_source_in_parallel(TextFile& source, WordTable& table, std::int64_t& total_words);

}  // namespace telvarn
