// The processor: which of its instructions the fast searches may use, and
// how many processors the parallel scan may run on.

// The C library's account of the processor; its header is C that GCC's C++
// takes and clang's does not.
#if defined(__x86_64__) && defined(__GLIBC__) && !defined(__clang__) && \
    __has_include(<sys/platform/x86.h>)
#define TELVARN_LIBRARY_CPU_FEATURES 1
#include <sys/platform/x86.h>
#endif
#include <sched.h>
#include <unistd.h>

#include <cstddef>

#include "common/platform/host.h"

namespace telvarn {

bool plat_has_wide_vectors() {
#if defined(TELVARN_LIBRARY_CPU_FEATURES)
  return CPU_FEATURE_ACTIVE(AVX2) && CPU_FEATURE_ACTIVE(BMI1) && CPU_FEATURE_ACTIVE(BMI2);
#elif defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("bmi") &&
         __builtin_cpu_supports("bmi2");
#else
  return false;
#endif
}

std::size_t plat_processor_count() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (::sched_getaffinity(0, sizeof set, &set) == 0) {
    int n = CPU_COUNT(&set);
    if (n >= 1) return std::size_t(n);
  }
  long online = ::sysconf(_SC_NPROCESSORS_ONLN);
  return online >= 1 ? std::size_t(online) : 1;
}

}  // namespace telvarn
