// Waiting for input: whether a handle has bytes to read (or its end) now or
// within a time, so that a program answering a client can take every
// message already sent before it answers.
#include <poll.h>

#include "common/platform/host.h"

namespace telvarn {

int plat_wait_for_input(Handle h, int timeout_ms, bool* ready) {
  pollfd p{};
  p.fd = h;
  p.events = POLLIN;
  int n = retry_interrupted([&] { return poll(&p, 1, timeout_ms); }, Retry::kUntilInterrupt);
  if (n < 0) return plat_host_error(errno);
  // A hang-up or an error is ready too: the read that follows tells it.
  *ready = n > 0;
  return 0;
}

}  // namespace telvarn
