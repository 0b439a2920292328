// The console as the programs share it: answers typed at a terminal in its
// normal mode, and the keyboard interrupt.
#include <gtest/gtest.h>

#include <stdexcept>

#include "tests/support/harness.h"
#include "tests/support/pty.h"

namespace {

TEST(Console, InterruptAtPromptWritesOutOutputAndExits255) {
  harness::TempDir dir;
  harness::Options o;
  o.interrupt_when_waiting = true;
  auto r = harness::run(TELVARN_EXE, {}, dir.path, o);
  EXPECT_EQ(r.status, 255);
  EXPECT_EQ(r.out, "Source file : ");  // written out, and no report after it
  EXPECT_EQ(r.err, "");
  EXPECT_TRUE(harness::files_in(dir.path).empty());
}

// At a terminal in its normal mode, Enter arrives as a lone LF; it must end
// the answer as the console's CR does.
TEST(Console, AnswersTypedAtANormalTerminal) {
  harness::TempDir dir;
  harness::write_file(dir / "NOTE.TXT", "Teh cat\r\n");
  harness::write_file(dir / "TELVARN.LIS", harness::word_list({"cat", "the"}));
  harness::Terminal t;
  try {
    t = harness::start_on_terminal(TELVARN_EXE, {}, dir.path, {"TELVARN_TEST=1"}, true);
  } catch (const std::runtime_error& e) {
    GTEST_SKIP() << "no pseudo-terminal: " << e.what();
  }
  ASSERT_TRUE(harness::wait_for(t, "Source file : "));
  harness::type(t, "NOTE.TXT\r");
  ASSERT_TRUE(harness::wait_for(t, "Alternate dictionary : ")) << harness::visible(t.seen);
  harness::type(t, "\r");
  EXPECT_EQ(harness::wait_for_exit(t), 0);
  EXPECT_NE(t.seen.find("Spelling errors: 1"), std::string::npos) << harness::visible(t.seen);
  EXPECT_EQ(harness::read_file(dir / "NOTE.MIS"), harness::word_list({"teh"}));
}

}  // namespace
