// The console as the programs share it: the keyboard interrupt and standard
// output that cannot be written.
#include <gtest/gtest.h>

#include "tests/support/harness.h"

namespace {

TEST(Console, InterruptAtPromptWritesOutOutputAndExits255) {
  harness::TempDir dir;
  harness::Options o;
  o.interrupt_after_ms = 300;
  auto r = harness::run(TELVARN_EXE, {}, dir.path, o);
  EXPECT_EQ(r.status, 255);
  EXPECT_EQ(r.out, "Source file : ");  // written out, and no report after it
  EXPECT_EQ(r.err, "");
  EXPECT_TRUE(harness::files_in(dir.path).empty());
}

}  // namespace
