// Power loss at every call of a multi-chunk update.  The fault injector logs
// every change the update makes to files and kills it at call N, as if the
// power went there.  The directory is then rebuilt as a disk may hold it
// afterwards (tests/support/power_model.h):
//   - each file holds its bytes as of its last successful sync, plus a random
//     subset of the writes and truncations made since, each write possibly
//     torn at 512-byte boundaries;
//   - a name created since its directory's last sync may be gone, and one
//     removed since may be back.
// Files are rebuilt in place, so the dictionary keeps its inode.  (The other
// files the suite writes are swept in power_loss_files_test.cpp.)  Then the
// next dictupdate runs (with a list too large to update: it only opens the
// dictionary, and puts right what the journal says), and the dictionary must
// be byte for byte its old or its new contents, with no journal left.
//
// The same cuts are tried with what the journal's checks must refuse laid
// over them: the journal's final length changed (it must never cut the
// dictionary), or a file that is no journal of ours, or a FIFO, at the
// journal's name (left as it is, with one line, and never waited on).
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <fstream>
#include <iostream>
#include <map>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/harness.h"
#include "tests/support/journal_bytes.h"
#include "tests/support/outputs.h"
#include "tests/support/power_model.h"
#include "tests/support/updater.h"
#include "updater/rewriter.h"

namespace {

using Files = std::map<std::string, std::string>;
using namespace updater_test;
using power_model::cut_power;
using power_model::lay_out;
using power_model::replay;

// What is laid over the disk after the cut.
enum class Tamper {
  kNone,
  kFinalLength,  // the journal's final length, where there is one, made 1234
  kForeignFile,  // the journal, or its absence, made a file that is no journal
  kFifo,         // the same made a FIFO
};

// Lays `tamper` over the directory; the journal's name is `journal`.
void lay_over(Tamper tamper, const std::string& journal) {
  if (tamper == Tamper::kNone) return;
  if (tamper == Tamper::kFinalLength) {
    if (!harness::file_exists(journal)) return;
    std::string bytes = harness::read_file(journal);
    if (bytes.size() < 56) return;
    for (std::size_t i = 0; i < 8; ++i) bytes[48 + i] = char(std::uint64_t(1234) >> (8 * i));
    harness::write_file(journal, bytes);
    return;
  }
  ::unlink(journal.c_str());
  if (tamper == Tamper::kForeignFile)
    harness::write_file(journal, std::string(64, '\0') + "not a journal\r\n");
  else
    ASSERT_EQ(::mkfifo(journal.c_str(), 0666), 0);
}

bool is_fifo(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0 && S_ISFIFO(st.st_mode);
}

// Several cuts of the power (`subsets`) at every call of the update of
// `dictionary` with `list`, with `tamper` laid over each.
void cut_power_at_every_call(const std::string& dictionary, const std::string& list,
                             int subsets, Tamper tamper = Tamper::kNone) {
  const std::string big = numbered_words(2049);
  const Expected result = model_update(dictionary, list);
  const Files before = {{kDict, dictionary}, {"L.MIS", list}, {"BIG.MIS", big}};
  const int kSubsets = subsets;

  auto lay = [&](const harness::TempDir& dir) {
    for (const auto& [name, bytes] : before) harness::write_file(dir / name, bytes);
  };
  int calls = 0;
  {
    harness::TempDir dir;
    lay(dir);
    calls = count_calls("any", dir.path, {"L.MIS"});
    ASSERT_GT(calls, 0);
  }
  const std::string head = "Opening file :  BIG.MIS\r\nOpening file: TELVARN.LIS\r\n";
  const std::string restored = "Restored TELVARN.LIS from its journal.\r\n";
  const std::string too_large =
      "List of new words file is too large for\r\nupdate. Split it into files no larger\r\n"
      "than 16K bytes.\r\nProgram terminating.\r\n";
  int runs = 0, old_after = 0, new_after = 0, put_right = 0, refused = 0;
  for (int n = 1; n <= calls; ++n) {
    harness::TempDir dir;
    harness::TempDir log_dir;
    lay(dir);
    std::string log = log_dir / "log";
    auto r = harness::run(kExe, {"L.MIS"}, dir.path,
                          with_faults({"FAULT_CALL=any", "FAULT_NTH=" + std::to_string(n),
                                       "FAULT_ACTION=kill", "FAULT_LOG=" + log}));
    ASSERT_EQ(r.status, 128 + 9) << n;
    std::string canonical_dir = dir.path;
    {
      char real[4096];
      ASSERT_NE(::realpath(dir.path.c_str(), real), nullptr);
      canonical_dir = real;
    }
    const auto disk = replay(canonical_dir, before,
                             harness::file_exists(log) ? harness::read_file(log) : "");
    for (int k = 0; k < kSubsets; ++k) {
      std::mt19937 random(std::uint32_t(n * 131 + k));
      auto left = cut_power(disk, random);
      lay_out(left);
      const auto& dict_left = left[canonical_dir + "/" + kDict];
      if (dict_left && *dict_left != dictionary && *dict_left != result.dictionary) ++put_right;
      const std::string journal = canonical_dir + "/" + journal_name(dir.path);
      lay_over(tamper, journal);
      const Files tampered = harness::files_in(dir.path);
      harness::Options o;
      // Under valgrind a sample of the runs is enough.
      o.no_valgrind = (runs++ % 32) != 0;
      o.timeout_seconds = 20;  // only against a run that waits on the FIFO
      auto again = harness::run(kExe, {"BIG.MIS"}, dir.path, o);
      EXPECT_EQ(again.err, "") << n << "/" << k;
      EXPECT_EQ(again.status, 0) << n << "/" << k;
      if (tamper == Tamper::kForeignFile || tamper == Tamper::kFifo) {
        EXPECT_EQ(again.out, head + foreign_line(journal))
            << n << "/" << k;
        EXPECT_TRUE(harness::files_in(dir.path) == tampered) << n << "/" << k;
        if (tamper == Tamper::kFifo) {
          EXPECT_TRUE(is_fifo(journal)) << n << "/" << k;
        }
        ++refused;
        continue;
      }
      if (again.out == head + damaged_line(journal)) {
        EXPECT_EQ(tamper, Tamper::kFinalLength) << n << "/" << k;
        EXPECT_TRUE(harness::files_in(dir.path) == tampered) << n << "/" << k;
        ++refused;
        continue;
      }
      EXPECT_TRUE(again.out == head + too_large || again.out == head + restored + too_large)
          << n << "/" << k << ": " << harness::visible(again.out);
      Files after = harness::files_in(dir.path);
      bool is_old = after == before;
      Files updated = before;
      updated[kDict] = result.dictionary;
      bool is_new = after == updated;
      EXPECT_TRUE(is_old || is_new)
          << "power cut at call " << n << " of " << calls << ", subset " << k << ": "
          << harness::visible(after[kDict].substr(0, 120)) << " (" << after[kDict].size()
          << " bytes), " << after.size() << " files";
      (is_new ? new_after : old_after) += 1;
    }
  }
  std::cout << "[ power    ] " << calls << " calls x " << kSubsets << " subsets: " << old_after
            << " old dictionaries, " << new_after << " new ones; " << put_right
            << " of them put right from a dictionary neither old nor new; " << refused
            << " runs that left a journal refused as it was\n";
}

// An update within one chunk, with insertions, a deletion and a tail copy.
TEST(PowerLoss, AtEveryCallTheNextRunGivesTheOldOrTheNewDictionary) {
  cut_power_at_every_call(numbered_words(2500) + "\x1a",
                          harness::word_list({"a", "w00100x", "w01000", "w02000x"}), 4);
}

// The same over a dictionary of several blocks: the journal's copy takes
// several pieces, the rewrite many chunks, and a run of the chunks written
// goes on to the disk while the rewrite goes on.
TEST(PowerLoss, AtEveryCallOfALargeUpdateTheNextRunGivesTheOldOrTheNewDictionary) {
  constexpr std::size_t kWords = 90000;  // 8 bytes each
  static_assert(kWords * 8 > telvarn::kWriteBehind + telvarn::kChunkSize &&
                kWords * 8 > 4 * telvarn::kBlockSize);
  cut_power_at_every_call(numbered_words(int(kWords)) + "\x1a",
                          harness::word_list({"a", "w00100x", "w30000", "w80000x"}), 2);
}

// With the journal's final length changed, a file that is no journal, or a
// FIFO, at the journal's name after the cut: the next run never cuts the
// dictionary to the length, never removes the file, never waits, and
// otherwise gives the old or the new dictionary.
TEST(PowerLoss, AtEveryCallWhatTheJournalsChecksRefuseChangesNothing) {
  for (Tamper tamper : {Tamper::kFinalLength, Tamper::kForeignFile, Tamper::kFifo})
    cut_power_at_every_call(numbered_words(2500) + "\x1a",
                            harness::word_list({"a", "w00100x", "w01000", "w02000x"}), 2, tamper);
}

// The commit record's sync fails: the run rolls back (the record cleared and
// that made durable first, then the old bytes put back, the dictionary cut
// to its old length, the journal removed) and ends with the I/O error.  The
// power then goes after any change the run made, the rollback's own
// included: the next run gives the old or the new dictionary, and once the
// record's clearing is durable, only the old one, whatever the disk kept of
// the rollback's later writes.
TEST(PowerLoss, WhenTheCommitRecordsSyncFailsACutDuringTheRollbackKeepsTheDictionaryWhole) {
  const std::string dictionary = numbered_words(2500) + "\x1a";
  const std::string list = harness::word_list({"a", "w00100x", "w01000", "w02000x"});
  const Expected result = model_update(dictionary, list);
  const Files before = {{kDict, dictionary}, {"L.MIS", list}, {"BIG.MIS", numbered_words(2049)}};
  auto lay = [&](const harness::TempDir& dir) {
    for (const auto& [name, bytes] : before) harness::write_file(dir / name, bytes);
  };
  int syncs = 0;
  {
    harness::TempDir dir;
    lay(dir);
    syncs = count_calls("fsync", dir.path, {"L.MIS"});
    ASSERT_GT(syncs, 2);
  }
  // The last two syncs are the cut to the final length and the journal's
  // removal; the one before them makes the commit record durable.
  const int record_sync = syncs - 2;

  harness::TempDir dir;
  harness::TempDir log_dir;
  lay(dir);
  const std::string log = log_dir / "log";
  auto failed = harness::run(kExe, {"L.MIS"}, dir.path,
                             with_faults({"FAULT_CALL=fsync", "FAULT_NTH=" + std::to_string(record_sync),
                                          "FAULT_LOG=" + log}));
  EXPECT_EQ(failed.status, 5);
  EXPECT_EQ(harness::before_error_report(failed.out, 5), update_output("L.MIS", kDict, result.deleted));
  ASSERT_TRUE(harness::files_in(dir.path) == before);

  const std::string canonical_dir = power_model::canonical(dir.path);
  const std::string journal = canonical_dir + "/" + journal_name(dir.path);
  std::vector<std::string> lines;
  {
    std::istringstream in(harness::read_file(log));
    for (std::string line; std::getline(in, line);) lines.push_back(line);
  }
  // Where the log writes the commit record, clears it, and makes the clearing
  // durable.
  const std::string at_record =
      "write " + journal + " " + std::to_string(journal_bytes::kFinalLengthAt) + " ";
  const std::string cleared = at_record + std::string(2 * (journal_bytes::kHeaderSize - journal_bytes::kFinalLengthAt), '0');
  std::size_t written = lines.size(), clearing = lines.size(), durable = lines.size();
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (lines[i].rfind(at_record, 0) == 0 && lines[i] != cleared && written == lines.size())
      written = i;
    if (lines[i] == cleared && written < i && clearing == lines.size()) clearing = i;
    if (lines[i] == "sync " + journal && clearing < i && durable == lines.size()) durable = i;
  }
  ASSERT_LT(written, clearing);
  EXPECT_LT(durable, lines.size()) << "the clearing of the commit record is never made durable";

  const std::string head = "Opening file :  BIG.MIS\r\nOpening file: TELVARN.LIS\r\n";
  const std::string restored = "Restored TELVARN.LIS from its journal.\r\n";
  Files updated = before;
  updated[kDict] = result.dictionary;
  constexpr int kSubsets = 8;
  int runs = 0, old_after = 0, new_after = 0;
  // The log up to the commit record's write, then one change more at each cut.
  std::string prefix;
  for (std::size_t i = 0; i < written; ++i) prefix += lines[i] + "\n";
  for (std::size_t cut = written; cut <= lines.size(); ++cut) {
    if (cut > written) prefix += lines[cut - 1] + "\n";
    const auto disk = power_model::replay(canonical_dir, before, prefix);
    for (int k = 0; k < kSubsets; ++k) {
      std::mt19937 random(std::uint32_t(cut * 131 + std::size_t(k)));
      lay_out(cut_power(disk, random));
      harness::Options o;
      o.no_valgrind = (runs++ % 32) != 0;
      auto again = harness::run(kExe, {"BIG.MIS"}, dir.path, o);
      EXPECT_EQ(again.err, "") << cut << "/" << k;
      EXPECT_EQ(again.status, 0) << cut << "/" << k;
      EXPECT_TRUE(again.out == head + kTooLarge || again.out == head + restored + kTooLarge)
          << cut << "/" << k << ": " << harness::visible(again.out);
      const Files after = harness::files_in(dir.path);
      const bool is_old = after == before;
      const bool is_new = after == updated;
      const bool clearing_durable = cut > durable;
      EXPECT_TRUE(is_old || (is_new && !clearing_durable))
          << "power cut after change " << cut << " of " << lines.size() << " (the clearing made durable at "
          << durable + 1 << "), subset " << k << ": " << harness::visible(after.at(kDict).substr(0, 120))
          << " (" << after.at(kDict).size() << " bytes), " << after.size() << " files";
      (is_new ? new_after : old_after) += 1;
    }
  }
  std::cout << "[ power    ] " << lines.size() - written + 1 << " cuts x " << kSubsets
            << " subsets after the commit record's sync failed: " << old_after
            << " old dictionaries, " << new_after << " new ones\n";
  // Some cut kept the record and not its clearing: the sweep reached the
  // case that the clearing's order exists for.
  EXPECT_GT(new_after, 0);
}

}  // namespace
