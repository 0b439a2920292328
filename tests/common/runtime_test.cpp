#include "common/runtime.h"

#include <gtest/gtest.h>

#include <new>

namespace telvarn {
namespace {

// The first failure is the one kept; taking it leaves none pending.
TEST(PendingError, FirstFailureIsKeptUntilTaken) {
  ASSERT_FALSE(error_pending());
  set_error(kErrDiskFull);
  set_error(kErrAccessDenied);
  EXPECT_TRUE(error_pending());
  EXPECT_EQ(take_error(), kErrDiskFull);
  EXPECT_FALSE(error_pending());
  EXPECT_EQ(take_error(), 0);
  set_error(kErrAccessDenied);
  EXPECT_EQ(open_result(), kErrAccessDenied);
  EXPECT_EQ(open_result(), 0);
}

// An interrupt is taken like any number, with no stop, so that the code
// that must undo something first can do it; a dropped error lets the next
// failure be kept.
TEST(PendingError, InterruptIsTakenWithoutStoppingAndClearDropsIt) {
  set_error(kErrInterrupted);
  EXPECT_EQ(take_error(), kErrInterrupted);
  set_error(kErrInterrupted);
  clear_error();
  EXPECT_FALSE(error_pending());
  set_error(kErrFileNotFound);
  EXPECT_EQ(take_error(), kErrFileNotFound);
}

struct HandlerCalled {};

// A C library's failed allocation goes the way of one of ours: to the
// new-handler in force (the programs' 203), or, with none, std::bad_alloc.
TEST(LibraryMemory, RunsOutThroughTheNewHandlerInForce) {
  std::new_handler before = std::set_new_handler([] { throw HandlerCalled(); });
  EXPECT_THROW(library_memory_ran_out(), HandlerCalled);
  std::set_new_handler(nullptr);
  EXPECT_THROW(library_memory_ran_out(), std::bad_alloc);
  std::set_new_handler(before);
}

}  // namespace
}  // namespace telvarn
