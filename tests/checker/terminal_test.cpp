// The checker at a terminal: each prompt shows before anything is typed.
#include <gtest/gtest.h>

#include <stdexcept>

#include "tests/checker/run_support.h"
#include "tests/support/pty.h"

using namespace checker_test;

namespace {

TEST(CheckerTerminal, PromptShowsBeforeTheAnswerIsTyped) {
  harness::TempDir dir;
  // Each dictionary knows one of the three words: cat is in TELVARN.LIS and dog in the alternate
  // one, so only eel is left as an error and goes to DOC.MIS.
  put(dir, "DOC.TXT", "cat dog eel");
  put(dir, "TELVARN.LIS", harness::word_list({"cat"}));
  put(dir, "ALT.LIS", harness::word_list({"dog"}));
  harness::Terminal t;
  try {
    t = harness::start_on_terminal(TELVARN_EXE, {}, dir.path, {"TELVARN_TEST=1"});
  } catch (const std::runtime_error& e) {
    GTEST_SKIP() << "no pseudo-terminal: " << e.what();
  }
  ASSERT_TRUE(harness::wait_for(t, "Source file : ")) << harness::visible(t.seen);
  EXPECT_EQ(t.seen, "Source file : ");
  harness::type(t, "DOC.TXT\r\n");
  ASSERT_TRUE(harness::wait_for(t, "Alternate dictionary : ")) << harness::visible(t.seen);
  // Comparing everything seen so far, not just searching it, also shows that neither the typed
  // name nor a line break comes between the two prompts.
  EXPECT_EQ(t.seen, "Source file : Alternate dictionary : ");
  harness::type(t, "ALT.LIS\r\n");
  EXPECT_EQ(harness::wait_for_exit(t), 0);
  EXPECT_EQ(t.seen, "Source file : Alternate dictionary : " + complete_output("DOC.TXT", 3, 3, 1));
  // The exact set shows the inputs unchanged and nothing left beside them but DOC.MIS.
  EXPECT_EQ(harness::files_in(dir.path),
            (Files{{"DOC.TXT", "cat dog eel"},
                   {"TELVARN.LIS", harness::word_list({"cat"})},
                   {"ALT.LIS", harness::word_list({"dog"})},
                   {"DOC.MIS", harness::word_list({"eel"})}}));
}

}  // namespace
