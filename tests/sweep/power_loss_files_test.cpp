// Power loss at every call of each program that writes a user's file, but
// the updater (power_loss_test.cpp): misfix --fix (the document and its
// list), the review's save, misfix --add (the personal dictionary), the
// suggestion index that misfix keeps in the user's cache, dictmake -o and the
// checker's misspelling list.
// Each run is killed at call N with the fault injector logging its changes,
// and the directory is laid out as a disk may hold it after the power went
// there (tests/support/power_model.h).  Then:
//   - a replaced file (the document, its list, dictmake's output) is exactly
//     its old bytes or exactly its new ones at its name, never anything else,
//     and a list is never new beside an old document; beside them only the
//     new files of a killed run may be left (".NAME.WRITER-PID"), and the
//     next run clears them and ends with the new files;
//   - the checker's list, which is written in place and never synced, is
//     promised nothing durable.  What it is promised is that it never holds
//     old bytes after new ones: as a kill leaves it, and after a cut whose
//     writes reached the disk in the order they were made, it is its old
//     bytes (or absent), a prefix of the new, or the whole new.  Under writes
//     reaching the disk in any order an unsynced file may hold anything (the
//     judge then finds old bytes after new ones), so there only the files
//     the checker reads are looked at: never changed.
// The review's save rewrites the document and the list through the very
// calls of --fix; one run at a terminal, cut after each rename, stands for it.
//
// The sweep's judge is shown to catch a lost file: with the sync of the new
// document (or list) dropped before its rename, it reports the loss.
//
// The suggestion index is a cache: it is promised to be absent or whole at
// its name, never a part of one, and the next run uses it or builds it again
// (a killed run's new file beside it stays until the index is next written).
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <iostream>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "tests/support/faults.h"
#include "tests/support/harness.h"
#include "tests/support/power_model.h"
#include "tests/support/pty.h"

namespace {

using Files = std::map<std::string, std::string>;
using power_model::Order;

const std::string kMisfix = MISFIX_EXE;
const std::string kDictmake = DICTMAKE_EXE;
const std::string kTelvarn = TELVARN_EXE;

// ---- what a file may hold after a cut -----------------------------------------

// The contents a name may have after a cut.
struct Allowed {
  std::vector<std::optional<std::string>> whole;  // nullopt: absent
  std::string prefixes_of;  // with `prefixes`: any prefix of this too
  bool prefixes = false;
};

// Two contents that must never be found together.
struct NeverBoth {
  std::string name;
  std::string bytes;
  std::string other;
  std::string other_bytes;
};

struct Promise {
  std::map<std::string, Allowed> files;
  std::vector<NeverBoth> never_both;
  // Names that may be left beside: the new file of a killed replacement.
  std::vector<std::string> leftover_prefixes;
  // The name a reader most wants: a loss of it is what the judge reports.
  std::string document;
};

Allowed exactly(std::string bytes) { return Allowed{{std::move(bytes)}, {}, false}; }

bool starts_any(const std::string& name, const std::vector<std::string>& prefixes) {
  return std::any_of(prefixes.begin(), prefixes.end(),
                     [&](const std::string& p) { return name.rfind(p, 0) == 0; });
}

bool allowed(const Allowed& a, const std::optional<std::string>& bytes) {
  if (std::find(a.whole.begin(), a.whole.end(), bytes) != a.whole.end()) return true;
  return a.prefixes && bytes && a.prefixes_of.compare(0, bytes->size(), *bytes) == 0 &&
         bytes->size() <= a.prefixes_of.size();
}

// What is wrong with the files after a cut, one line each; none when they
// are as promised.
std::vector<std::string> judge(const Promise& p, const Files& after) {
  std::vector<std::string> wrong;
  for (const auto& [name, a] : p.files) {
    auto it = after.find(name);
    std::optional<std::string> bytes;
    if (it != after.end()) bytes = it->second;
    if (!allowed(a, bytes))
      wrong.push_back(name + (bytes ? " lost: " + std::to_string(bytes->size()) +
                                          " bytes neither old nor new: " +
                                          harness::visible(bytes->substr(0, 60))
                                    : " lost: gone"));
  }
  for (const NeverBoth& n : p.never_both) {
    auto a = after.find(n.name), b = after.find(n.other);
    if (a != after.end() && b != after.end() && a->second == n.bytes && b->second == n.other_bytes)
      wrong.push_back(n.other + " new beside an old " + n.name);
  }
  for (const auto& [name, bytes] : after)
    if (p.files.count(name) == 0 && !starts_any(name, p.leftover_prefixes))
      wrong.push_back("left behind: " + name);
  return wrong;
}

// ---- the sweep ----------------------------------------------------------------

struct Sweep {
  std::string exe;
  std::vector<std::string> args;
  Files before;
  std::vector<std::string> settings;  // for the fault injector, beside the kill
  Order order = Order::kAny;
  int subsets = 3;
  Promise promise;
  // The files after a run without faults, and after the next run that
  // follows any cut; empty: the next run is not looked at.
  Files final_files;
  // The run's directory is its XDG_DATA_HOME too (the personal dictionary).
  bool data_home_here = false;
  // Its directory "cache" is its XDG_CACHE_HOME (the suggestion index).
  bool cache_here = false;
  // The next run may leave a killed run's new file beside: a run that finds
  // the index whole uses it and writes nothing, so it clears nothing.
  bool next_run_may_leave_leftovers = false;
};

struct Verdict {
  int calls = 0;
  int cuts = 0;
  int old_document = 0, new_document = 0;
  int partial_document = 0;  // a prefix of the new, where one is allowed
  std::vector<std::string> wrong;  // "cut at call N, draw K: ..." for each fault
};

void lay(const harness::TempDir& dir, const Files& files) {
  for (const auto& [name, bytes] : files) {
    std::filesystem::create_directories(std::filesystem::path(dir / name).parent_path());
    harness::write_file(dir / name, bytes);
  }
}

// The environment a run of the sweep in `dir` adds to the fault injector's.
harness::Options in_dir(harness::Options o, const Sweep& s, const harness::TempDir& dir) {
  if (s.data_home_here) o.extra_env.push_back("XDG_DATA_HOME=" + dir.path);
  if (s.cache_here) o.extra_env.push_back("XDG_CACHE_HOME=" + (dir / "cache"));
  return o;
}

harness::Options with_settings(std::vector<std::string> settings,
                               const std::vector<std::string>& more) {
  settings.insert(settings.end(), more.begin(), more.end());
  return harness::with_faults(std::move(settings));
}

int counted_calls(const Sweep& s) {
  harness::TempDir dir, counter;
  lay(dir, s.before);
  auto r = harness::run(s.exe, s.args, dir.path,
                        in_dir(with_settings({"FAULT_CALL=any", "FAULT_COUNT_FILE=" + (counter / "n")},
                                             s.settings),
                               s, dir));
  EXPECT_LE(r.status, 1) << r.err;
  if (!s.final_files.empty()) {
    EXPECT_EQ(harness::files_in(dir.path), s.final_files);
  }
  return harness::file_exists(counter / "n") ? std::stoi(harness::read_file(counter / "n")) : 0;
}

// The files of `dir` judged; what is wrong goes to the verdict under `where`.
void judge_into(Verdict& v, const Sweep& s, const harness::TempDir& dir, const std::string& where) {
  Files after = harness::files_in(dir.path);
  for (const std::string& w : judge(s.promise, after)) v.wrong.push_back(where + ": " + w);
  const Allowed& doc = s.promise.files.at(s.promise.document);
  auto it = after.find(s.promise.document);
  if (it != after.end() && !doc.whole.empty() && doc.whole.front() == it->second) ++v.old_document;
  if (it == after.end()) return;
  bool whole = std::find(doc.whole.begin(), doc.whole.end(), it->second) != doc.whole.end();
  if (doc.whole.size() > 1 && doc.whole.back() == it->second) ++v.new_document;
  if (!whole && allowed(doc, it->second)) ++v.partial_document;
}

std::string names_of(const Files& files) {
  std::string names;
  for (const auto& f : files) names += (names.empty() ? "" : ", ") + f.first;
  return names;
}

// The next run after a cut clears what the cut left and ends with the new
// files.
void run_again_into(Verdict& v, const Sweep& s, const harness::TempDir& dir,
                    const std::string& where, int& runs) {
  if (s.final_files.empty()) return;
  harness::Options o;
  o.no_valgrind = (runs++ % 32) != 0;  // under valgrind a sample is enough
  auto again = harness::run(s.exe, s.args, dir.path, in_dir(o, s, dir));
  Files after = harness::files_in(dir.path);
  if (s.next_run_may_leave_leftovers)
    std::erase_if(after, [&](const auto& f) { return starts_any(f.first, s.promise.leftover_prefixes); });
  if (again.status > 1 || after != s.final_files)
    v.wrong.push_back(where + ": the next run ends with status " + std::to_string(again.status) +
                      " and " + std::to_string(after.size()) + " files (" + names_of(after) +
                      "): " + again.err);
}

// Every call of the run cut in turn, each cut drawn `subsets` times.
Verdict sweep(const Sweep& s) {
  Verdict v;
  v.calls = counted_calls(s);
  int runs = 0;
  for (int n = 1; n <= v.calls; ++n) {
    harness::TempDir dir, log_dir;
    lay(dir, s.before);
    const std::string log = log_dir / "log";
    auto r = harness::run(s.exe, s.args, dir.path,
                          in_dir(with_settings({"FAULT_CALL=any", "FAULT_NTH=" + std::to_string(n),
                                                "FAULT_ACTION=kill", "FAULT_LOG=" + log},
                                               s.settings),
                                 s, dir));
    const std::string at = "cut at call " + std::to_string(n) + " of " + std::to_string(v.calls);
    if (r.status != 128 + 9) v.wrong.push_back(at + ": not killed: " + r.err);
    // As the kill left it, which is also what a reader saw there.
    judge_into(v, s, dir, at + ", as killed");
    const auto disk = power_model::replay(power_model::canonical(dir.path), s.before,
                                          harness::file_exists(log) ? harness::read_file(log) : "");
    for (int k = 0; k < s.subsets; ++k) {
      std::mt19937 random(std::uint32_t(n * 131 + k));
      power_model::lay_out(power_model::cut_power(disk, random, s.order));
      const std::string where = at + ", draw " + std::to_string(k);
      judge_into(v, s, dir, where);
      ++v.cuts;
      run_again_into(v, s, dir, where, runs);
    }
  }
  return v;
}

void report(const char* name, const Verdict& v) {
  std::cout << "[ power    ] " << name << ": " << v.calls << " calls, " << v.cuts << " cuts: "
            << v.old_document << " old, " << v.new_document << " new, " << v.partial_document
            << " prefixes of the new\n";
}

std::string joined(const std::vector<std::string>& lines, std::size_t most = 8) {
  std::string s;
  for (std::size_t i = 0; i < lines.size() && i < most; ++i) s += lines[i] + "\n";
  if (lines.size() > most) s += "... " + std::to_string(lines.size() - most) + " more\n";
  return s;
}

// ---- misfix --fix -------------------------------------------------------------

const std::string kDictionary = harness::word_list({"cat", "sat", "the"});

// A document of several sectors, so that a write of it can be torn.
std::string repeated(const std::string& line, int times) {
  std::string s;
  for (int i = 0; i < times; ++i) s += line;
  return s;
}

const std::string kOldDocument = repeated("The catt sat zzq.\r\n", 150) + "\x1a tail\r\n";
const std::string kNewDocument = repeated("The cat sat zzq.\r\n", 150) + "\x1a tail\r\n";
const std::string kFixes = "catt cat\nzzq\n";
const std::string kOldList = harness::word_list({"catt", "zzq"});
const std::string kNewList = harness::word_list({"zzq"});

// misfix --fix FIXES doc.txt; `named`: on a file system that makes no file
// without a name.
Sweep fix_sweep(bool named) {
  Sweep s;
  s.exe = kMisfix;
  s.args = {"--fix", "FIXES", "doc.txt"};
  s.before = {{"TELVARN.LIS", kDictionary}, {"FIXES", kFixes}, {"doc.txt", kOldDocument},
              {"doc.MIS", kOldList}};
  if (named) s.settings.push_back("FAULT_NO_TMPFILE=1");
  s.promise.files = {{"TELVARN.LIS", exactly(kDictionary)},
                     {"FIXES", exactly(kFixes)},
                     {"doc.txt", Allowed{{kOldDocument, kNewDocument}, {}, false}},
                     {"doc.MIS", Allowed{{kOldList, kNewList}, {}, false}}};
  s.promise.never_both = {{"doc.txt", kOldDocument, "doc.MIS", kNewList}};
  s.promise.leftover_prefixes = {".doc.txt.misfix-", ".doc.MIS.misfix-"};
  s.promise.document = "doc.txt";
  s.final_files = s.before;
  s.final_files["doc.txt"] = kNewDocument;
  s.final_files["doc.MIS"] = kNewList;
  return s;
}

TEST(PowerLossOfFiles, FixLeavesTheOldDocumentOrTheNewAtEveryCall) {
  for (bool named : {false, true}) {
    SCOPED_TRACE(named ? "a named new file" : "a new file without a name");
    Verdict v = sweep(fix_sweep(named));
    report(named ? "misfix --fix, named" : "misfix --fix", v);
    EXPECT_GT(v.calls, 10);
    EXPECT_TRUE(v.wrong.empty()) << joined(v.wrong);
    EXPECT_GT(v.old_document, 0);
    EXPECT_GT(v.new_document, 0);
  }
}

// The number of syncs of a whole run, directories' among them.
int counted_syncs(const Sweep& s) {
  harness::TempDir dir, counter;
  lay(dir, s.before);
  harness::run(s.exe, s.args, dir.path,
               in_dir(with_settings({"FAULT_CALL=fsync", "FAULT_COUNT_FILE=" + (counter / "n")},
                                    s.settings),
                      s, dir));
  return std::stoi(harness::read_file(counter / "n"));
}

// A replacement syncs the new file, renames it over the old and syncs the
// directory: the document's new file is the run's first sync, the list's the
// third.  With either dropped, some cut after its rename leaves the name
// holding bytes that never reached the disk, and the judge says which.
TEST(PowerLossOfFiles, TheJudgeFindsTheFileLostWhenItsSyncBeforeTheRenameIsDropped) {
  struct Case {
    int sync;
    const char* lost;
  };
  for (bool named : {false, true}) {
    ASSERT_EQ(counted_syncs(fix_sweep(named)), 4);
    for (const Case& c : {Case{1, "doc.txt lost"}, Case{3, "doc.MIS lost"}}) {
      SCOPED_TRACE(std::string(named ? "named, " : "") + "sync " + std::to_string(c.sync) +
                   " dropped");
      Sweep s = fix_sweep(named);
      s.settings.push_back("FAULT_SKIP_SYNC=" + std::to_string(c.sync));
      s.subsets = 2;
      s.final_files.clear();
      Verdict v = sweep(s);
      auto found = std::find_if(v.wrong.begin(), v.wrong.end(), [&](const std::string& w) {
        return w.find(c.lost) != std::string::npos;
      });
      EXPECT_NE(found, v.wrong.end()) << joined(v.wrong);
      // Only the file whose sync went is ever lost.
      for (const std::string& w : v.wrong) EXPECT_NE(w.find(c.lost), std::string::npos) << w;
    }
  }
}

// ---- the review's save, at a terminal -------------------------------------------

const std::string kReviewed = "Teh cat sat.\r\nZorp here.\r\n";
const std::string kReviewDictionary = harness::word_list({"cat", "here", "sat", "the"});

// Reviews doc.txt at a terminal: every Teh replaced by "the", Zorp kept,
// then x.  Returns the exit status.
int review_and_save(const harness::TempDir& dir, const std::vector<std::string>& env) {
  harness::Terminal t = harness::start_on_terminal(kMisfix, {"doc.txt"}, dir.path, env, true);
  constexpr int kHang = 30000;  // only against a hang
  EXPECT_TRUE(harness::wait_for(t, "Teh   word 1 of 2", kHang)) << harness::visible(t.seen);
  harness::type(t, "R");
  EXPECT_TRUE(harness::wait_for(t, "with: ", kHang));
  std::size_t from = t.seen.size();
  harness::type(t, "the\r");
  EXPECT_TRUE(harness::wait_for_after(t, from, "Zorp   word 2 of 2", kHang));
  from = t.seen.size();
  harness::type(t, "k");
  EXPECT_TRUE(harness::wait_for_after(t, from, "every misspelling reviewed", kHang));
  harness::type(t, "x");
  return harness::wait_for_exit(t, kHang);
}

// The power goes just after the document's rename (at the directory's sync
// that follows it), and just after the list's.
TEST(PowerLossOfFiles, TheReviewsSaveLeavesTheOldDocumentOrTheNew) {
  const Files before = {{"TELVARN.LIS", kReviewDictionary}, {"doc.txt", kReviewed}};
  Files saved;
  {
    harness::TempDir dir;
    lay(dir, before);
    try {
      EXPECT_EQ(review_and_save(dir, {"PATH=/usr/bin:/bin"}), 0);
    } catch (const std::runtime_error&) {
      GTEST_SKIP() << "no pseudo-terminal";
    }
    saved = harness::files_in(dir.path);
    ASSERT_NE(saved["doc.txt"], kReviewed);
    ASSERT_EQ(saved.count("doc.MIS"), 1u);
  }
  Promise p;
  p.files = {{"TELVARN.LIS", exactly(kReviewDictionary)},
             {"doc.txt", Allowed{{kReviewed, saved["doc.txt"]}, {}, false}},
             {"doc.MIS", Allowed{{std::nullopt, saved["doc.MIS"]}, {}, false}}};
  p.leftover_prefixes = {".doc.txt.misfix-", ".doc.MIS.misfix-"};
  p.document = "doc.txt";
  for (int sync : {2, 4}) {
    harness::TempDir dir, log_dir;
    lay(dir, before);
    const std::string log = log_dir / "log";
    std::vector<std::string> env = harness::fault_environment(
        {"FAULT_CALL=fsync", "FAULT_NTH=" + std::to_string(sync), "FAULT_ACTION=kill",
         "FAULT_LOG=" + log});
    env.push_back("PATH=/usr/bin:/bin");
    EXPECT_EQ(review_and_save(dir, env), 128 + 9);
    const auto disk = power_model::replay(power_model::canonical(dir.path), before,
                                          harness::read_file(log));
    int old_document = 0, new_document = 0;
    for (int k = 0; k < 16; ++k) {
      std::mt19937 random(std::uint32_t(sync * 131 + k));
      power_model::lay_out(power_model::cut_power(disk, random));
      Files after = harness::files_in(dir.path);
      EXPECT_EQ(joined(judge(p, after)), "") << "sync " << sync << ", draw " << k;
      old_document += after["doc.txt"] == kReviewed;
      new_document += after["doc.txt"] == saved["doc.txt"];
    }
    // Cut before the directory's sync, the document's rename may or may not
    // have reached the disk; after it, it has.
    if (sync == 2) {
      EXPECT_GT(old_document, 0);
    }
    EXPECT_GT(new_document, 0);
  }
}

// ---- misfix --add ----------------------------------------------------------------

// misfix --add over a personal dictionary of several sectors: the words go
// in at their places, the rest stays.
Sweep add_sweep() {
  Sweep s;
  s.exe = kMisfix;
  s.args = {"--add", "wbbbb", "wzzzz"};
  s.data_home_here = true;
  std::vector<std::string> words;
  for (int i = 0; i < 600; ++i) words.push_back("wa" + std::to_string(100000 + i));
  const std::string old = harness::word_list(words);
  const std::string name = "telvarn/PERSONAL.LIS";
  s.before = {{name, old}};
  {
    harness::TempDir dir;
    lay(dir, s.before);
    auto r = harness::run(kMisfix, s.args, dir.path, in_dir({}, s, dir));
    EXPECT_EQ(r.status, 0) << r.err;
    s.final_files = harness::files_in(dir.path);
  }
  const std::string added = s.final_files[name];
  EXPECT_GT(added.size(), old.size());
  s.promise.files = {{name, Allowed{{old, added}, {}, false}}};
  s.promise.leftover_prefixes = {"telvarn/.PERSONAL.LIS.misfix-"};
  s.promise.document = name;
  return s;
}

TEST(PowerLossOfFiles, AddLeavesTheOldPersonalDictionaryOrTheNewAtEveryCall) {
  Verdict v = sweep(add_sweep());
  report("misfix --add", v);
  EXPECT_GT(v.calls, 5);
  EXPECT_TRUE(v.wrong.empty()) << joined(v.wrong);
  EXPECT_GT(v.new_document, 0);
  EXPECT_GT(v.old_document, 0);
}

// ---- misfix's suggestion index ------------------------------------------------------

// The dictionary the index is built from, named with -d at one place for
// every run of the sweep, so that the index has one name and one content.
const harness::TempDir& index_dictionary_dir() {
  static const harness::TempDir dir;
  static const bool laid = [] {
    std::vector<std::string> words;
    for (int i = 0; i < 300; ++i) words.push_back("wa" + std::to_string(100000 + i));
    words.push_back("received");
    harness::write_file(dir / "WORDS.LIS", harness::word_list(words));
    return true;
  }();
  (void)laid;
  return dir;
}

// misfix -l on a document with a misspelling, with no index yet: the run
// builds the index and keeps it in the cache.
Sweep index_sweep() {
  Sweep s;
  s.exe = kMisfix;
  s.args = {"-l", "--no-personal", "-d", index_dictionary_dir() / "WORDS.LIS", "doc.txt"};
  s.cache_here = true;
  s.before = {{"doc.txt", "recieved\n"}};
  {
    harness::TempDir dir;
    lay(dir, s.before);
    auto r = harness::run(kMisfix, s.args, dir.path, in_dir({}, s, dir));
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_EQ(r.out, "doc.txt:1:1: recieved: received\n");
    s.final_files = harness::files_in(dir.path);
  }
  EXPECT_EQ(s.final_files.size(), 2u);
  std::string index;
  for (const auto& [name, bytes] : s.final_files)
    if (name != "doc.txt") index = name;
  s.promise.files = {{"doc.txt", exactly(s.before["doc.txt"])},
                     {index, Allowed{{std::nullopt, s.final_files[index]}, {}, false}}};
  const std::string base = index.substr(index.rfind('/') + 1);
  s.promise.leftover_prefixes = {index.substr(0, index.size() - base.size()) + "." + base +
                                 ".misfix-"};
  s.promise.document = index;
  s.next_run_may_leave_leftovers = true;
  return s;
}

TEST(PowerLossOfFiles, TheSuggestionIndexIsAbsentOrWholeAtEveryCall) {
  Verdict v = sweep(index_sweep());
  report("misfix's suggestion index", v);
  EXPECT_GT(v.calls, 5);
  EXPECT_TRUE(v.wrong.empty()) << joined(v.wrong);
  EXPECT_GT(v.new_document, 0);
}

// With the sync of the new index dropped, some cut after its rename leaves
// bytes at its name that never reached the disk: the judge finds it.
TEST(PowerLossOfFiles, TheJudgeFindsTheIndexLostWhenItsSyncIsDropped) {
  Sweep s = index_sweep();
  ASSERT_GE(counted_syncs(s), 1);
  s.settings.push_back("FAULT_SKIP_SYNC=1");
  s.subsets = 2;
  s.final_files.clear();
  Verdict v = sweep(s);
  const std::string lost = s.promise.document + " lost";
  EXPECT_TRUE(std::any_of(v.wrong.begin(), v.wrong.end(),
                          [&](const std::string& w) { return w.find(lost) != std::string::npos; }))
      << joined(v.wrong);
}

// ---- dictmake -o ------------------------------------------------------------------

// Words in any order and case, some twice: a dictionary of several sectors.
std::string word_input() {
  std::string s;
  for (int i = 0; i < 400; ++i) {
    int k = i * 7919 % 400;
    s += std::string("Word") + char('a' + k / 26) + char('a' + k % 26) + "\n";
  }
  return s + "wordad\n";
}

Sweep dictmake_sweep(bool old_output) {
  Sweep s;
  s.exe = kDictmake;
  s.args = {"-o", "OUT.LIS", "words.txt"};
  s.before = {{"words.txt", word_input()}};
  const std::string old = harness::word_list({"old", "words"});
  if (old_output) s.before["OUT.LIS"] = old;
  {
    harness::TempDir dir;
    lay(dir, s.before);
    auto r = harness::run(kDictmake, s.args, dir.path);
    EXPECT_EQ(r.status, 0) << r.err;
    s.final_files = harness::files_in(dir.path);
  }
  const std::string made = s.final_files["OUT.LIS"];
  EXPECT_GT(made.size(), 3 * power_model::kSector);
  s.promise.files = {
      {"words.txt", exactly(word_input())},
      {"OUT.LIS", Allowed{{old_output ? std::optional<std::string>(old) : std::nullopt, made},
                          {}, false}}};
  s.promise.leftover_prefixes = {".OUT.LIS.dictmake-"};
  s.promise.document = "OUT.LIS";
  return s;
}

TEST(PowerLossOfFiles, DictmakeLeavesTheOldOutputOrTheNewAtEveryCall) {
  for (bool old_output : {true, false}) {
    SCOPED_TRACE(old_output ? "over an old output" : "a new output");
    Verdict v = sweep(dictmake_sweep(old_output));
    report(old_output ? "dictmake -o over an old output" : "dictmake -o", v);
    EXPECT_GT(v.calls, 5);
    EXPECT_TRUE(v.wrong.empty()) << joined(v.wrong);
    EXPECT_GT(v.new_document, 0);
  }
}

// ---- the checker's misspelling list ---------------------------------------------

std::string letter_words(char first, int count) {
  std::string s;
  for (int i = 0; i < count; ++i) {
    std::string w = "w";
    w += first;
    for (int k = i; w.size() < 6; k /= 26) w += char('a' + k % 26);
    s += w + " ";
    if (i % 10 == 9) s += "\r\n";
  }
  return s;
}

// telvarn LETTER.TXT, its list absent or an older one that starts as the new
// one does and then goes on otherwise (so that it is written over from its
// middle).
Sweep checker_sweep(bool old_list, Order order, bool look_at_list = false) {
  Sweep s;
  s.exe = kTelvarn;
  s.args = {"LETTER.TXT"};
  s.order = order;
  s.subsets = 4;
  const std::string letter = letter_words('a', 300) + "the end\r\n\x1a";
  s.before = {{"LETTER.TXT", letter}, {"TELVARN.LIS", harness::word_list({"end", "the"})}};
  std::string list;
  {
    harness::TempDir dir;
    lay(dir, s.before);
    auto r = harness::run(kTelvarn, s.args, dir.path);
    EXPECT_EQ(r.status, 0) << r.out;
    list = harness::read_file(dir / "LETTER.MIS");
  }
  EXPECT_GT(list.size(), 3 * power_model::kSector);
  std::optional<std::string> old;
  if (old_list) {
    old = list.substr(0, list.size() / 2) + harness::crlf_lines({"zz", "zzz"}) +
          std::string(2000, 'o') + "\x1a";
    s.before["LETTER.MIS"] = *old;
  }
  s.promise.files = {{"LETTER.TXT", exactly(letter)},
                     {"TELVARN.LIS", exactly(s.before["TELVARN.LIS"])}};
  // Under writes in any order the list may hold anything; it is looked at
  // only where they reach the disk in order.
  look_at_list = look_at_list || order == Order::kInOrder;
  if (look_at_list) s.promise.files["LETTER.MIS"] = Allowed{{old, list}, list, true};
  else s.promise.leftover_prefixes = {"LETTER.MIS"};
  s.promise.document = look_at_list ? "LETTER.MIS" : "LETTER.TXT";
  return s;
}

TEST(PowerLossOfFiles, TheCheckersListNeverHoldsOldBytesAfterNewOnes) {
  for (bool old_list : {true, false})
    for (Order order : {Order::kInOrder, Order::kAny}) {
      SCOPED_TRACE(std::string(old_list ? "over an old list" : "a new list") +
                   (order == Order::kInOrder ? ", writes in order" : ", writes in any order"));
      Verdict v = sweep(checker_sweep(old_list, order));
      report(old_list ? "telvarn over an old list" : "telvarn", v);
      EXPECT_GT(v.calls, 5);
      EXPECT_TRUE(v.wrong.empty()) << joined(v.wrong);
      if (order == Order::kInOrder) {
        EXPECT_GT(v.partial_document, 0);
      }
    }
}

// Why the list is looked at only under writes in order: in any order, the
// cut of the old list may miss the disk while new bytes reach it, and the
// judge sees the old bytes after the new ones.
TEST(PowerLossOfFiles, TheJudgeFindsOldBytesAfterNewOnesWhenWritesReachTheDiskInAnyOrder) {
  Verdict v = sweep(checker_sweep(true, Order::kAny, true));
  EXPECT_NE(joined(v.wrong).find("LETTER.MIS lost"), std::string::npos) << joined(v.wrong);
}

}  // namespace
