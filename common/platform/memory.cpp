// Memory: the allocator readied for many threads, and zeroed blocks backed
// by huge pages where they are large.
#include <malloc.h>
#include <sys/mman.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "common/platform/host.h"

namespace telvarn {

namespace {

constexpr std::size_t kHugePage = std::size_t{2} << 20;

std::size_t whole_huge_pages(std::size_t bytes) {
  return (bytes + kHugePage - 1) / kHugePage * kHugePage;
}

// Writes every page of a fresh block once.  A page first read is mapped to
// the shared zero page, and the write after that must then be made known to
// every processor that runs one of the process's threads: with a thread on
// each processor that costs far more than the page itself.
void touch_for_writing(void* block, std::size_t bytes) {
  auto* p = static_cast<volatile unsigned char*>(block);
  for (std::size_t i = 0; i < bytes; i += 4096) p[i] = 0;
  if (bytes > 0) p[bytes - 1] = 0;  // the last page, when the block starts inside one
}

}  // namespace

void plat_share_one_heap() {
#if defined(__GLIBC__)
  ::mallopt(M_ARENA_MAX, 1);
  ::mallopt(M_MMAP_THRESHOLD, 32 << 20);
  ::mallopt(M_TRIM_THRESHOLD, 64 << 20);
#endif
}

void* plat_allocate_zeroed(std::size_t bytes) {
  if (bytes < kHugePage) {
    void* block = std::calloc(1, bytes == 0 ? 1 : bytes);
    if (block != nullptr) touch_for_writing(block, bytes);
    return block;
  }
  if (bytes > SIZE_MAX - 2 * kHugePage) return nullptr;
  // One huge page more than needed, then the unaligned ends given back.
  std::size_t span = whole_huge_pages(bytes);
  void* raw = ::mmap(nullptr, span + kHugePage, PROT_READ | PROT_WRITE,
                     MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (raw == MAP_FAILED) return nullptr;
  auto start = reinterpret_cast<std::uintptr_t>(raw);
  std::uintptr_t aligned = (start + kHugePage - 1) / kHugePage * kHugePage;
  if (aligned > start) ::munmap(raw, aligned - start);
  std::size_t tail = start + span + kHugePage - (aligned + span);
  if (tail > 0) ::munmap(reinterpret_cast<void*>(aligned + span), tail);
  // Only advice: without huge pages the block is ordinary memory.
  ::madvise(reinterpret_cast<void*>(aligned), span, MADV_HUGEPAGE);
  touch_for_writing(reinterpret_cast<void*>(aligned), span);
  return reinterpret_cast<void*>(aligned);
}

void plat_release(void* block, std::size_t bytes) {
  if (block == nullptr) return;
  if (bytes < kHugePage) {
    std::free(block);
    return;
  }
  ::munmap(block, whole_huge_pages(bytes));
}

}  // namespace telvarn
