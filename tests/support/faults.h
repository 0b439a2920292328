// Runs with the fault injector, and what the build's sanitizer rules out.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "tests/support/harness.h"

namespace harness {

// The environment that preloads the fault injector with `settings`
// (FAULT_CALL=..., ...); the sanitizer's run-time must then let itself be
// loaded second.
inline std::vector<std::string> fault_environment(std::vector<std::string> settings) {
  settings.push_back(std::string("LD_PRELOAD=") + FAULTSHIM_PATH);
  settings.push_back("ASAN_OPTIONS=verify_asan_link_order=0");
  return settings;
}

// Options of a run with the fault injector preloaded with `settings`.
inline Options with_faults(std::vector<std::string> settings) {
  Options o;
  o.extra_env = fault_environment(std::move(settings));
  return o;
}

// True in the AddressSanitizer build, whose programs want a huge address
// space and their own memory handling.
#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool kAddressSanitizer = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
inline constexpr bool kAddressSanitizer = true;
#else
inline constexpr bool kAddressSanitizer = false;
#endif
#else
inline constexpr bool kAddressSanitizer = false;
#endif

}  // namespace harness
