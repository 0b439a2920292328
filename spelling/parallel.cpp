#include "spelling/parallel.h"

#include <algorithm>
#include <atomic>
#include <barrier>
#include <cassert>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <thread>

#include "spelling/scanner.h"

namespace telvarn {

namespace {

using table_detail::Halves;

// Below this many bytes for each, a thread costs more than it saves: the
// one-by-one scan of a small file stays as fast as it is.  Starting a thread
// and waking a processor for it takes a tenth of a millisecond or so, against
// some 1.2 ms for scanning 512 KB.
constexpr std::int64_t kLeastBytesPerThread = std::int64_t{512} << 10;
// Several chunks for each thread, so that a thread slowed down by other work
// on the machine leaves more of them to the others.
constexpr std::int64_t kChunksPerThread = 8;
constexpr std::int64_t kLeastChunk = std::int64_t{256} << 10;
constexpr std::int64_t kMostChunk = std::int64_t{8} << 20;
// What a thread reads at a time: its block and the word table's hot lines
// stay in the processor's own cache.
constexpr std::size_t kBlockBytes = std::size_t{64} << 10;
// The words a thread's table has room for from the start: as many as a few
// MB of prose hold, so that most scans never grow it while other threads run.
constexpr std::size_t kWorkerTableWords = 8192;
// Room for the start of a word that the end of a block cut off, carried to
// the front of the next: 16 characters and the two bytes that end it, at
// most.
constexpr std::size_t kCarryRoom = 2 * kMaxWordLength;
constexpr std::int64_t kNoEnd = INT64_MAX;

bool is_letter(unsigned char c) { return fold_if_letter(c); }

// A chunk may begin right after this byte: the scan is outside a word there.
bool cuts_after(unsigned char c) { return c != kApostrophe && !is_letter(c); }

// What the threads of one pass share.  Chunks go to the threads in
// ascending order, one at a time, as each thread is ready for one.
struct Job {
  Handle handle = kNoHandle;
  std::int64_t chunk_bytes = 0;
  std::size_t block_bytes = 0;
  std::int64_t chunk_count = 0;
  std::int64_t limit = kNoEnd;  // when known: where the text ends
  std::atomic<std::int64_t> next_chunk{0};
  // The first chunk in which the text ends at a Ctrl-Z; none after it is
  // started.
  std::atomic<std::int64_t> end_chunk{kNoEnd};
  std::atomic<bool> failed{false};
};

// One thread's share: its block, its table, what it counted and found.
struct Worker {
  unsigned char* buffer = nullptr;
  std::size_t buffer_size = 0;
  WordTable table;
  std::int64_t total_words = 0;
  std::int64_t last_counting_chunk = -1;
  std::int64_t end_chunk = kNoEnd;  // the first chunk where it saw the text end
  std::int64_t end_offset = 0;      // the Ctrl-Z there
  int error = 0;
  std::int64_t error_chunk = kNoEnd;
  // After the scan: the table's words grouped by part, part p at
  // part_start[p] up to part_start[p + 1].
  WordRecord* grouped = nullptr;
  std::size_t part_start[kMostScanThreads + 1] = {};
};

void note_failure(Job& job, Worker& w, std::int64_t chunk, int error) {
  if (chunk < w.error_chunk) {
    w.error = error;
    w.error_chunk = chunk;
  }
  job.failed.store(true, std::memory_order_relaxed);
}

// A positioned read that never goes past a known end of the text.
int read_block(const Job& job, std::int64_t offset, unsigned char* to, std::size_t want,
               std::size_t& got) {
  got = 0;
  if (job.limit != kNoEnd) {
    if (offset >= job.limit) return 0;
    want = std::size_t(std::min<std::int64_t>(std::int64_t(want), job.limit - offset));
  }
  return plat_read_at(job.handle, offset, to, want, &got);
}

// Where chunk `k` begins: just after the first cutting byte from the last
// byte of the chunk before on.  The chunk before ends at the same place, as
// it finds it by the same rule.  False when the file ends first, or a read
// fails.
bool find_chunk_start(Job& job, Worker& w, std::int64_t k, std::int64_t& start) {
  std::int64_t at = k * job.chunk_bytes - 1;
  for (;;) {
    std::size_t got;
    if (int e = read_block(job, at, w.buffer, w.buffer_size, got)) {
      note_failure(job, w, k, e);
      return false;
    }
    if (got == 0) return false;
    for (std::size_t i = 0; i < got; ++i) {
      if (cuts_after(w.buffer[i])) {
        start = at + std::int64_t(i) + 1;
        return true;
      }
    }
    at += std::int64_t(got);
  }
}

struct PieceEnd {
  std::size_t at;           // where the next piece begins, or the Ctrl-Z
  bool text_ended = false;  // at a Ctrl-Z, as the scan of the whole file would end
  bool no_memory = false;
};

// Scans the first `n` bytes of the worker's block as the scanner would scan
// them within the whole file.  When `last` they end the chunk, just after a
// cutting byte, or they end the file: their end is an end of text.
// Otherwise more bytes follow, and a word that reaches the end of the block
// may go on past it: its first letter is where the next piece begins, as a
// new scan starts there the way the scan of the whole file goes on.  (A call
// that stops short of the end never looked at a byte past it, so its word
// is exactly that of the whole file.)
PieceEnd scan_piece(Worker& w, std::int64_t chunk, std::size_t n, bool last) {
  TextFile f;
  f.mode = FileMode::kReading;
  f.buffer = w.buffer;
  f.size = w.buffer_size;
  f.count = n;
  f.physical_end = true;
  Word word;
  for (;;) {
    if (f.pos >= f.count) return {n};
    if (f.buffer[f.pos] == kCtrlZ) return {f.pos, true};
    std::size_t from = f.pos;
    next_word(f, word);
    // At the end of the block the layer's refill leaves pos and count 0.
    if (!last && word.length > 0 && f.pos >= f.count) {
      while (!is_letter(w.buffer[from])) ++from;
      assert(n - from <= kCarryRoom);
      return {from};
    }
    if (word.length < kShortestCountedWord) continue;
    ++w.total_words;
    w.last_counting_chunk = chunk;
    if (!try_insert_word(w.table, word)) return {f.pos, false, true};
  }
}

void note_text_end(Job& job, Worker& w, std::int64_t chunk, std::int64_t offset) {
  if (chunk < w.end_chunk) {
    w.end_chunk = chunk;
    w.end_offset = offset;
  }
  std::int64_t seen = job.end_chunk.load();
  while (chunk < seen && !job.end_chunk.compare_exchange_weak(seen, chunk)) {
  }
}

// Chunk k: from just after a cutting byte near k * chunk_bytes to just after
// one near the next multiple; the last chunk reads on to the physical end.
void scan_chunk(Job& job, Worker& w, std::int64_t k) {
  std::int64_t start = 0;
  if (k > 0 && !find_chunk_start(job, w, k, start)) return;
  std::int64_t nominal_end = k + 1 == job.chunk_count ? kNoEnd : (k + 1) * job.chunk_bytes;
  if (start >= nominal_end) return;  // a run of letters took it all
  std::int64_t base = start;         // the file offset of the block's first byte
  std::int64_t cut_search = nominal_end == kNoEnd ? kNoEnd : nominal_end - 1;
  std::size_t carry = 0;
  for (;;) {
    std::size_t got;
    if (int e = read_block(job, base + std::int64_t(carry), w.buffer + carry,
                           w.buffer_size - carry, got)) {
      note_failure(job, w, k, e);
      return;
    }
    std::size_t n = carry + got;
    bool last = got == 0;
    if (!last && cut_search != kNoEnd && base + std::int64_t(n) > cut_search) {
      for (std::size_t i = std::size_t(std::max<std::int64_t>(cut_search - base, 0)); i < n; ++i) {
        if (cuts_after(w.buffer[i])) {
          n = i + 1;
          last = true;
          break;
        }
      }
      if (!last) cut_search = base + std::int64_t(n);
    }
    PieceEnd piece = scan_piece(w, k, n, last);
    if (piece.no_memory) {
      note_failure(job, w, k, kErrNoMemory);
      return;
    }
    if (piece.text_ended) {
      note_text_end(job, w, k, base + std::int64_t(piece.at));
      return;
    }
    if (last) return;
    carry = n - piece.at;
    std::memmove(w.buffer, w.buffer + piece.at, carry);
    base += std::int64_t(piece.at);
  }
}

// One thread of the scan: chunks until none is left.
void scan_worker(Job& job, Worker& w) {
  w.buffer_size = job.block_bytes + kCarryRoom;
  w.buffer = static_cast<unsigned char*>(std::malloc(w.buffer_size));
  if (w.buffer == nullptr || !try_create_table(w.table, kWorkerTableWords)) {
    note_failure(job, w, -1, kErrNoMemory);
    return;
  }
  for (;;) {
    if (job.failed.load(std::memory_order_relaxed)) break;
    std::int64_t k = job.next_chunk.fetch_add(1);
    if (k >= job.chunk_count || k > job.end_chunk.load()) break;
    scan_chunk(job, w, k);
  }
  std::free(w.buffer);
  w.buffer = nullptr;
}

// The united table is split by ranges of byte order, one part for each
// thread, so that the parts sorted one by one and laid side by side are all
// the words in byte order.  The bounds are words sampled from the workers'
// tables: part p holds the words from bounds[p - 1] on, up to bounds[p].
struct Split {
  std::size_t parts = 1;
  WordRecord bounds[kMostScanThreads];  // parts - 1 of them
};

constexpr std::size_t kSamplesPerWorker = 256;

// Samples evenly spread over every worker's slots, sorted, give bounds at
// even steps.  A word sampled several times may give equal bounds, and
// empty parts between them; that only costs balance.
bool choose_split(const Worker* workers, std::size_t count, std::size_t parts, Split& split) {
  using namespace table_detail;
  split.parts = 1;
  std::unique_ptr<WordRecord[]> samples(new (std::nothrow) WordRecord[count * kSamplesPerWorker]);
  if (!samples) return false;
  std::size_t n = 0;
  for (std::size_t i = 0; i < count; ++i) {
    const WordTable& t = workers[i].table;
    if (t.count == 0) continue;
    std::size_t step = std::max<std::size_t>(t.slot_count / kSamplesPerWorker, 1);
    for (std::size_t at = 0, taken = 0; at < t.slot_count && taken < kSamplesPerWorker; at += step) {
      std::size_t s = at;
      while (s < t.slot_count && is_free(t.slots[s])) ++s;  // the next word from there
      if (s == t.slot_count) break;
      samples[n++] = t.slots[s];
      ++taken;
    }
  }
  std::sort(samples.get(), samples.get() + n,
            [](const WordRecord& a, const WordRecord& b) { return record_less(a, b); });
  if (n == 0) return true;
  split.parts = parts;
  for (std::size_t p = 1; p < parts; ++p) split.bounds[p - 1] = samples[p * n / parts];
  return true;
}

std::size_t part_of(const Split& split, const WordRecord& r) {
  using table_detail::record_less;
  return std::size_t(std::upper_bound(split.bounds, split.bounds + split.parts - 1, r,
                                      record_less) -
                     split.bounds);
}

// The worker's words, grouped by part into one block; the table goes.
bool group_by_part(Worker& w, const Split& split) {
  using namespace table_detail;
  WordTable& t = w.table;
  w.grouped = static_cast<WordRecord*>(std::malloc(std::max<std::size_t>(t.count, 1) *
                                                   sizeof(WordRecord)));
  if (w.grouped == nullptr) return false;
  // Packed to the front first, each with its part, then placed.
  std::size_t fill[kMostScanThreads] = {};
  std::size_t n = 0;
  for (std::size_t i = 0; i < t.slot_count; ++i)
    if (!is_free(t.slots[i])) t.slots[n++] = t.slots[i];
  auto* part = static_cast<unsigned char*>(std::malloc(std::max<std::size_t>(n, 1)));
  if (part == nullptr) return false;
  static_assert(kMostScanThreads <= 256);
  for (std::size_t i = 0; i < n; ++i) {
    part[i] = static_cast<unsigned char>(part_of(split, t.slots[i]));
    ++fill[part[i]];
  }
  std::size_t at = 0;
  for (std::size_t p = 0; p < split.parts; ++p) {
    w.part_start[p] = at;
    at += fill[p];
    fill[p] = w.part_start[p];
  }
  w.part_start[split.parts] = at;
  for (std::size_t i = 0; i < n; ++i) w.grouped[fill[part[i]]++] = t.slots[i];
  std::free(part);
  release_table(t);
  return true;
}

// Part p of the united table: its words from every worker, each once, in
// byte order.  Its table starts large enough for the most that one worker
// brings, which the others mostly repeat.
bool unite_part(const Worker* workers, std::size_t count, std::size_t p, WordTable& part) {
  using namespace table_detail;
  std::size_t most = 0;
  for (std::size_t i = 0; i < count; ++i)
    if (workers[i].grouped != nullptr)
      most = std::max(most, workers[i].part_start[p + 1] - workers[i].part_start[p]);
  if (!try_create_table(part, most)) return false;
  for (std::size_t i = 0; i < count; ++i) {
    const Worker& w = workers[i];
    if (w.grouped == nullptr) continue;
    for (std::size_t r = w.part_start[p]; r < w.part_start[p + 1]; ++r)
      if (!try_insert_record(part, halves_of(w.grouped[r]))) return false;
  }
  finish_table(part);
  return true;
}

// Runs work(0) on the calling thread and work(1) to work(count - 1) on
// threads of their own, as many as the host will start; waits for all.  The
// work is shared out as it goes, so fewer threads only take longer.  `sync`
// is the barrier the work meets at, made for `count`: a thread that cannot
// be started leaves it.
template <class Work>
void run_on_threads(std::size_t count, std::barrier<>& sync, Work work) {
  std::thread threads[kMostScanThreads];
  for (std::size_t i = 1; i < count; ++i) {
    try {
      threads[i] = std::thread(work, i);
    } catch (...) {
      for (std::size_t j = i; j < count; ++j) sync.arrive_and_drop();
      break;
    }
  }
  work(std::size_t{0});
  for (std::thread& t : threads)
    if (t.joinable()) t.join();
}

struct Pass {
  std::unique_ptr<Worker[]> workers;
  std::unique_ptr<WordTable[]> parts;
  std::size_t count = 0;

  ~Pass() {
    for (std::size_t i = 0; workers && i < count; ++i) {
      release_table(workers[i].table);
      std::free(workers[i].buffer);
      std::free(workers[i].grouped);
    }
    for (std::size_t i = 0; parts && i < count; ++i) release_table(parts[i]);
  }
};

// The error of the failure earliest in the file, or 0.
int first_failure(const Pass& pass) {
  int error = 0;
  std::int64_t chunk = kNoEnd;
  for (std::size_t i = 0; i < pass.count; ++i) {
    const Worker& w = pass.workers[i];
    if (w.error != 0 && (error == 0 || w.error_chunk < chunk)) {
      error = w.error;
      chunk = w.error_chunk;
    }
  }
  return error;
}

bool start_pass(Pass& pass, std::size_t threads) {
  pass.count = threads;
  pass.workers.reset(new (std::nothrow) Worker[threads]);
  pass.parts.reset(new (std::nothrow) WordTable[threads]);
  return pass.workers && pass.parts;
}

// A chunk after the end of the text may have been scanned before the end
// was found.  True when one counted words: `text_end` is then where the text
// ends, to be scanned again up to there as its physical end.
bool counted_past_text_end(const Job& job, const Pass& pass, std::int64_t& text_end) {
  std::int64_t end_chunk = job.end_chunk.load();
  if (end_chunk == kNoEnd) return false;
  bool counted = false;
  for (std::size_t i = 0; i < pass.count; ++i) {
    const Worker& w = pass.workers[i];
    if (w.last_counting_chunk > end_chunk) counted = true;
    if (w.end_chunk == end_chunk) text_end = w.end_offset;
  }
  return counted;
}

// How a pass ended.
struct PassEnd {
  int error = 0;                 // of the failure earliest in the file
  bool scan_again = false;       // up to text_end: words counted past it
  std::int64_t text_end = kNoEnd;
};

// What the threads of a pass share besides the job.  Starting threads costs
// more than most steps they take, so one set of threads does every step,
// meeting at the barrier between them.
struct Steps {
  Job& job;
  Pass& pass;
  bool first_attempt;
  std::barrier<> sync;
  Split split;
  PassEnd end;
  bool unite = false;
  std::atomic<std::size_t> next_worker{0}, next_part{0};
  std::atomic<bool> no_memory{false};
  Steps(Job& j, Pass& p, bool first)
      : job(j), pass(p), first_attempt(first), sync(std::ptrdiff_t(p.count)) {}
};

// The steps of thread i: once every thread is started, its chunks; then
// (thread 0 alone) the choice
// between a failure, a scan again and the split; then words of workers
// grouped by part; then parts united and sorted.
void take_steps(Steps& s, std::size_t i) {
  Worker* workers = s.pass.workers.get();
  const std::size_t count = s.pass.count;
  // Threads are started one after another, each with a stack mapped for it;
  // a thread that worked meanwhile would fault pages in against each mapping.
  s.sync.arrive_and_wait();
  scan_worker(s.job, workers[i]);
  s.sync.arrive_and_wait();
  if (i == 0) {
    s.end.error = first_failure(s.pass);
    if (s.end.error == 0 && s.first_attempt)
      s.end.scan_again = counted_past_text_end(s.job, s.pass, s.end.text_end);
    if (s.end.error == 0 && !s.end.scan_again) {
      s.unite = choose_split(workers, count, count, s.split);
      if (!s.unite) s.end.error = kErrNoMemory;
    }
  }
  s.sync.arrive_and_wait();
  if (!s.unite) return;
  for (std::size_t w; (w = s.next_worker.fetch_add(1)) < count;)
    if (!group_by_part(workers[w], s.split)) s.no_memory.store(true);
  s.sync.arrive_and_wait();
  if (s.no_memory.load()) return;
  for (std::size_t p; (p = s.next_part.fetch_add(1)) < s.split.parts;)
    if (!unite_part(workers, count, p, s.pass.parts[p])) s.no_memory.store(true);
}

// The united parts laid side by side in `table`, finished.  False when no
// memory is left.
bool lay_parts(Pass& pass, std::size_t parts, WordTable& table) {
  for (std::size_t i = 0; i < pass.count; ++i) {
    std::free(pass.workers[i].grouped);
    pass.workers[i].grouped = nullptr;
  }
  std::size_t distinct = 0;
  for (std::size_t p = 0; p < parts; ++p) distinct += pass.parts[p].count;
  std::size_t capacity = std::max<std::size_t>(distinct, 1);
  auto* words = static_cast<WordRecord*>(plat_allocate_zeroed(capacity * sizeof(WordRecord)));
  if (words == nullptr) return false;
  for (std::size_t p = 0, at = 0; p < parts; at += pass.parts[p].count, ++p)
    if (pass.parts[p].count > 0)
      std::memcpy(words + at, pass.parts[p].slots, pass.parts[p].count * sizeof(WordRecord));
  adopt_finished_words(table, words, capacity, distinct);
  return true;
}

// One pass over the file: scanned, then united into `table` unless it
// failed or must be made again.
PassEnd run_pass(Job& job, Pass& pass, bool first_attempt, WordTable& table) {
  Steps s(job, pass, first_attempt);
  run_on_threads(pass.count, s.sync, [&s](std::size_t i) { take_steps(s, i); });
  if (s.end.error != 0 || s.end.scan_again) return s.end;
  if (s.no_memory.load() || !lay_parts(pass, s.split.parts, table)) s.end.error = kErrNoMemory;
  return s.end;
}

}  // namespace

ScanPlan plan_scan(std::int64_t size, std::size_t processors) {
  ScanPlan plan;
  std::int64_t by_size = size / kLeastBytesPerThread;
  std::size_t threads = std::min<std::size_t>(processors, kMostScanThreads);
  if (by_size < std::int64_t(threads)) threads = std::size_t(std::max<std::int64_t>(by_size, 1));
  if (threads < 2) return plan;
  plan.threads = threads;
  plan.chunk_bytes = std::clamp(size / (std::int64_t(threads) * kChunksPerThread), kLeastChunk,
                                kMostChunk);
  plan.block_bytes = kBlockBytes;
  return plan;
}

int scan_in_chunks(Handle h, std::int64_t size, const ScanPlan& plan, WordTable& table,
                   std::int64_t& total_words) {
  assert(plan.chunk_bytes >= 1 && plan.block_bytes >= 1);
  const std::size_t threads = std::clamp<std::size_t>(plan.threads, 1, kMostScanThreads);
  std::int64_t limit = kNoEnd;
  for (int attempt = 0;; ++attempt) {
    Job job;
    job.handle = h;
    job.chunk_bytes = plan.chunk_bytes;
    job.block_bytes = plan.block_bytes;
    job.limit = limit;
    std::int64_t span = limit == kNoEnd ? size : limit;
    job.chunk_count = std::max<std::int64_t>(1, (span + plan.chunk_bytes - 1) / plan.chunk_bytes);
    Pass pass;
    if (!start_pass(pass, threads)) return kErrNoMemory;
    PassEnd end = run_pass(job, pass, attempt == 0, table);
    if (end.error != 0) return end.error;
    if (end.scan_again) {
      limit = end.text_end;
      continue;
    }
    for (std::size_t i = 0; i < threads; ++i) total_words += pass.workers[i].total_words;
    return 0;
  }
}

bool scan_source_in_parallel(TextFile& source, WordTable& table, std::int64_t& total_words) {
  if (source.mode != FileMode::kReading || source.standard || source.pos != 0 ||
      source.count != 0 || source.physical_end || error_pending())
    return false;
  std::int64_t size = 0;
  if (plat_size(source.handle, &size) != 0) return false;  // not a regular file
  if (size / kLeastBytesPerThread < 2) return false;       // too small to share
  ScanPlan plan = plan_scan(size, plat_processor_count());
  if (plan.threads < 2) return false;
  plat_share_one_heap();
  int e = scan_in_chunks(source.handle, size, plan, table, total_words);
  if (e == 0) return true;
  if (e == kErrInterrupted) {
    set_error(e);
    return true;
  }
  // Any other failure hands the file to the one-by-one scan, which reads it
  // from its start (positioned reads leave the file's position where it
  // was, and nothing is in the buffer yet): it then fails, or not, as it
  // would have without threads.  So the tables of many threads never cost a
  // run that one table would have done.
  return false;
}

}  // namespace telvarn
