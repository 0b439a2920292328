// The Linux tools' writes with a call cut short by a signal (EINTR) at every
// open, link and rename of the run in turn: the call is made again, and the
// run ends exactly as it does without the signal, its output, its status and
// every file it leaves the same.  misfix --fix, misfix --add and dictmake -o,
// each with the new file made without a name and, on a file system that
// makes none, under a name beside its target.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "tests/support/faults.h"
#include "tests/support/harness.h"

namespace {

using Files = std::map<std::string, std::string>;

enum class Writer { kFix, kFixToANewList, kAdd, kAddToANewDictionary, kMake, kMakeANewOutput };

struct WriterRun {
  Writer writer;
  const char* call;  // the kind of call cut short: open, link or rename
  bool named;        // no file without a name: the new file is named beside
};

std::string writer_name(Writer w) {
  switch (w) {
    case Writer::kFix: return "Fix";
    case Writer::kFixToANewList: return "FixToANewList";
    case Writer::kAdd: return "Add";
    case Writer::kAddToANewDictionary: return "AddToANewDictionary";
    case Writer::kMake: return "Make";
    case Writer::kMakeANewOutput: return "MakeANewOutput";
  }
  return "";
}

std::string run_name(const WriterRun& r) {
  return writer_name(r.writer) + "_" + r.call + (r.named ? "_Named" : "_Unnamed");
}

void PrintTo(const WriterRun& r, std::ostream* os) { *os << run_name(r); }

// The files a writer starts from, put in `dir`, and its run there.
harness::Run run_writer(Writer w, const harness::TempDir& dir, std::vector<std::string> faults,
                        bool named) {
  if (named) faults.push_back("FAULT_NO_TMPFILE=1");
  harness::Options o = harness::with_faults(std::move(faults));
  o.env = {"PATH=/usr/bin:/bin", "HOME=" + dir.path, "XDG_DATA_HOME=" + (dir / "data")};
  switch (w) {
    case Writer::kFix:
    case Writer::kFixToANewList:
      harness::write_file(dir / "TELVARN.LIS", harness::word_list({"cat", "sat", "the"}));
      harness::write_file(dir / "doc.txt", "The catt sat zzq.\r\n\x1a");
      harness::write_file(dir / "FIXES", "catt cat\nzzq\n");
      if (w == Writer::kFix) harness::write_file(dir / "doc.MIS", harness::word_list({"catt"}));
      return harness::run(MISFIX_EXE, {"--fix", "FIXES", "doc.txt"}, dir.path, o);
    case Writer::kAdd:
    case Writer::kAddToANewDictionary:
      if (w == Writer::kAdd) {
        std::filesystem::create_directories(dir / "data/telvarn");
        harness::write_file(dir / "data/telvarn/PERSONAL.LIS", harness::word_list({"zebra"}));
      }
      return harness::run(MISFIX_EXE, {"--add", "quokka", "Aardvark"}, dir.path, o);
    case Writer::kMake:
    case Writer::kMakeANewOutput:
      harness::write_file(dir / "words", "pear\nApple\n");
      if (w == Writer::kMake) harness::write_file(dir / "OUT.LIS", "old");
      return harness::run(DICTMAKE_EXE, {"-o", "OUT.LIS", "words"}, dir.path, o);
  }
  return {};
}

class ToolCallCutShort : public ::testing::TestWithParam<WriterRun> {};

TEST_P(ToolCallCutShort, IsMadeAgainAndTheRunEndsAsWithout) {
  const WriterRun p = GetParam();
  harness::TempDir count_dir;
  harness::TempDir plain;
  std::string counter = count_dir / "count";
  harness::Run clean =
      run_writer(p.writer, plain, {std::string("FAULT_CALL=") + p.call, "FAULT_COUNT_FILE=" + counter},
                 p.named);
  ASSERT_EQ(clean.err, "");
  ASSERT_EQ(clean.status, 0);
  Files expected = harness::files_in(plain.path);
  int calls = harness::file_exists(counter) ? std::stoi(harness::read_file(counter)) : 0;
  // A named new file is renamed into place and never linked.
  if (!(p.named && std::string(p.call) == "link")) {
    ASSERT_GT(calls, 0);
  }
  for (int n = 1; n <= calls; ++n) {
    SCOPED_TRACE(std::string(p.call) + " " + std::to_string(n) + " of " + std::to_string(calls));
    harness::TempDir dir;
    harness::Run r = run_writer(p.writer, dir,
                                {std::string("FAULT_CALL=") + p.call,
                                 "FAULT_NTH=" + std::to_string(n), "FAULT_ERRNO=EINTR"},
                                p.named);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);
    // The personal dictionary's name is the run's own directory's.
    std::string out = r.out;
    for (std::size_t at; (at = out.find(dir.path)) != std::string::npos;)
      out.replace(at, dir.path.size(), plain.path);
    EXPECT_EQ(out, clean.out);
    EXPECT_EQ(harness::files_in(dir.path), expected);
  }
}

std::vector<WriterRun> every_run() {
  std::vector<WriterRun> runs;
  for (Writer w : {Writer::kFix, Writer::kFixToANewList, Writer::kAdd,
                   Writer::kAddToANewDictionary, Writer::kMake, Writer::kMakeANewOutput})
    for (const char* call : {"open", "link", "rename"})
      for (bool named : {false, true}) runs.push_back({w, call, named});
  return runs;
}

INSTANTIATE_TEST_SUITE_P(Writers, ToolCallCutShort, ::testing::ValuesIn(every_run()),
                         [](const auto& param_info) { return run_name(param_info.param); });

}  // namespace
