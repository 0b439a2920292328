// Every platform call of a run, failed in turn.  For a few representative
// runs of each program the fault injector first counts the calls (standard
// input and output included), then each call N is made to fail in a run of
// its own.  Every such run must end as the programs promise:
//   - a checked open that fails: the program's own message, exit status 0;
//   - any other failure: the run-time error report as the last bytes of
//     standard output, its number the mapped one (EIO 005, ENOSPC 101) and
//     the exit status equal to it;
//   - a Ctrl-C at the call: exit status 255 and no report, or the normal end
//     when no platform call comes after it;
//   - never a signal, a hang, output after the report, or a word on stderr;
//   - the files: documents and dictionaries that are only read unchanged;
//     the misspelling list absent, complete or an incomplete prefix of the
//     complete one; the updater's dictionary its old bytes or its complete new
//     contents, with no journal left behind; no other file.
// And dictupdate's start over what its journal's checks refuse (a damaged
// journal, a file that is no journal, a FIFO at the journal's name), every
// call failed in turn: its one line, its own message or the report, every
// file as it was, and never a wait.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <map>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "tests/support/faults.h"
#include "tests/support/harness.h"
#include "tests/support/journal_bytes.h"
#include "tests/support/outputs.h"
#include "tests/support/updater.h"

namespace {

using Files = std::map<std::string, std::string>;
using harness::word_list;

const std::string kTelvarn = TELVARN_EXE;
const std::string kDictupdate = DICTUPDATE_EXE;
const std::string kDictcheck = DICTCHECK_EXE;

// ---- what the runs work on ------------------------------------------------

// Five letters spelling i in base 26, after `first`: distinct i give distinct
// words, and ascending i ascending words.
std::string word(char first, int i) {
  std::string w(6, 'a');
  w[0] = first;
  for (int k = 5; k >= 1; --k, i /= 26) w[std::size_t(k)] = char('a' + i % 26);
  return w;
}

std::vector<std::string> words(char first, int count, int step = 1) {
  std::vector<std::string> v;
  for (int i = 0; i < count; ++i) v.push_back(word(first, i * step));
  return v;
}

// A document and what the checker makes of it.
struct Document {
  std::string text;
  int total = 0;                 // words of 2 or more letters
  std::set<std::string> unique;  // as looked up: lower case
};

// Known words (dictionary), alternate words and misspelled words in turn,
// in varying case, between punctuation, digits and one-letter words that
// count for nothing.
Document make_document(int count, const std::vector<std::string>& known,
                       const std::vector<std::string>& alternate,
                       const std::vector<std::string>& wrong) {
  static const char* const kBetween[] = {" ", ", ", ". ", "\r\n", " a ", " 1995 ", " -- ", " I "};
  Document d;
  for (int i = 0; i < count; ++i) {
    const std::vector<std::string>& from = i % 5 == 4 ? wrong : i % 5 == 3 ? alternate : known;
    std::string w = from[std::size_t(i * 7) % from.size()];
    d.unique.insert(w);
    ++d.total;
    if (i % 3 == 0) w[0] = char(w[0] - 0x20);
    if (i % 11 == 0)
      for (char& c : w) c = char(c & ~0x20);
    d.text += w;
    d.text += kBetween[i % 8];
  }
  d.text += "\r\n\x1a";
  return d;
}

// The sorted words of `document` in neither list: the misspelling list.
std::string misspellings(const Document& document, const std::vector<std::string>& known,
                         const std::vector<std::string>& alternate) {
  std::vector<std::string> out;
  std::set<std::string> found(known.begin(), known.end());
  found.insert(alternate.begin(), alternate.end());
  for (const auto& w : document.unique)
    if (found.count(w) == 0) out.push_back(w);
  return word_list(out);
}

std::size_t lines_of(const std::string& list) {
  return std::size_t(std::count(list.begin(), list.end(), '\n'));
}

// ---- a run and every end it may come to -------------------------------------

struct Scenario {
  std::string name;
  std::string exe;
  std::vector<std::string> args;
  std::string input;
  std::vector<std::string> env;
  Files files;  // laid out before the run; only `grown` may change
  // Every complete standard output of an end with status 0; the first is that
  // of the run that meets no fault.
  std::vector<std::string> endings;
  // The file the run writes, and what it may hold afterwards.
  std::string grown;
  std::vector<std::string> grown_results;  // complete contents; the first without faults
  bool prefixes = false;                   // an incomplete prefix is allowed too
  // What `grown` held before the run, when it was there: it stays so when
  // the run never wrote into it.
  std::string grown_before;
  // The updater's journal, and the output of the run after one that left it.
  std::string journal;
  std::string restored_ending;
  // What follows the complete output of a run whose commit was durable but
  // whose journal stayed: "Journal PATH" and this.
  std::string journal_remains;
  // The run after one that left a journal of a finished commit: it updates
  // the new contents again.
  std::string finished_ending;
  std::string finished_result;
};

const std::string kPrompts = "Source file : Alternate dictionary : ";
const std::string kNoAlternate = "Alternate dictionary not found.\r\n";
const std::string kNoDictionary = "\r\nUnable to locate the spelling list. Aborting TELVARN.\r\n";
const std::string kNoSource = "Unable to read the source file. Aborting TELVARN.\r\n";
const std::string kNoList =
    "\r\nUnable to open the output file. Error code is 5\r\nProgram terminating.\r\n";

// telvarn with no argument: an empty answer for the source (the document
// follows the answers on standard input), then the alternate dictionary's
// name.  A dictionary and an alternate dictionary of several buffers each.
Scenario checker_from_standard_input() {
  auto known = words('b', 2400);
  auto alternate = words('m', 700, 3);
  auto wrong = words('t', 90, 7);
  Document d = make_document(1000, known, alternate, wrong);
  std::string list = misspellings(d, known, alternate);
  std::string without_alternate = misspellings(d, known, {});
  Scenario s;
  s.name = "TelvarnFromStandardInput";
  s.exe = kTelvarn;
  s.input = "\r\nALT.LIS\r\n" + d.text;
  s.files = {{"TELVARN.LIS", word_list(known)}, {"ALT.LIS", word_list(alternate)}};
  const std::string reading = "READING  \r\nCHECKING SPELLING\r\n";
  s.endings = {
      kPrompts + reading + harness::statistics("", d.total, d.unique.size(), lines_of(list)),
      kPrompts + kNoAlternate + reading + harness::statistics("", d.total, d.unique.size(), lines_of(without_alternate)),
      kPrompts + kNoDictionary,
      kPrompts + kNoAlternate + kNoDictionary,
      kPrompts + kNoList,
      kPrompts + kNoAlternate + kNoList,
  };
  s.grown = ".MIS";
  s.grown_results = {list, without_alternate};
  s.prefixes = true;
  return s;
}

// telvarn LETTER.TXT over the document `d` and a dictionary of `known`
// words at `dictionary`; every end the run may come to.
Scenario checking_document(const char* name, const Document& d,
                           const std::vector<std::string>& known, const std::string& dictionary) {
  std::string list = misspellings(d, known, {});
  Scenario s;
  s.name = name;
  s.exe = kTelvarn;
  s.args = {"LETTER.TXT"};
  s.files = {{"LETTER.TXT", d.text}, {dictionary, word_list(known)}};
  s.endings = {
      harness::complete_output("LETTER.TXT", d.total, d.unique.size(), lines_of(list)),
      kNoSource,
      kNoDictionary,
      kNoList,
  };
  s.grown = "LETTER.MIS";
  s.grown_results = {list};
  s.prefixes = true;
  return s;
}

// telvarn LETTER.TXT: a document of `count` words, known ones and some
// misspelled, and a dictionary of `known` words at `dictionary`.
Scenario checking_letter(const char* name, int count, int known, const std::string& dictionary) {
  auto known_words = words('c', known);
  auto wrong = words('r', known / 22, 5);
  return checking_document(name, make_document(count, known_words, known_words, wrong),
                           known_words, dictionary);
}

// telvarn LETTER.TXT, the dictionary found in the second candidate, along
// PATH; a document (some 130 KB) and a dictionary (some 70 KB) of several
// buffers, and a misspelling list of several.
Scenario checker_with_arguments() {
  Scenario s = checking_letter("TelvarnWithArguments", 16000, 9000, "DICTS/TELVARN.LIS");
  s.env = {"PATH=DICTS"};
  return s;
}

// telvarn LETTER.TXT over the longer misspelling list of an earlier run: the
// list is written over, so its old bytes must be gone past the new ones
// however the run ends.
Scenario checker_over_an_old_list() {
  Scenario s = checking_letter("TelvarnOverAnOldList", 800, 600, "TELVARN.LIS");
  s.grown_before = word_list(words('s', 3000));
  s.files["LETTER.MIS"] = s.grown_before;
  return s;
}

// telvarn LETTER.TXT over the list of an earlier run that begins as the new
// one does and then goes on otherwise: its first 1000 words, then 2000 of
// another letter.  The new list fills three buffers; the first agrees with
// the old bytes entirely, the second up to its middle.
Scenario checker_over_a_list_of_the_same_start() {
  auto known = words('c', 400);
  auto wrong = words('r', 1400);
  Document d;
  for (int i = 0; i < 1400; ++i) {
    // 37 is prime to 1400: every misspelled word once, out of order.
    d.text += wrong[std::size_t(i * 37 % 1400)] + " " + known[std::size_t(i % 400)] + ", ";
    d.unique.insert(wrong[std::size_t(i * 37 % 1400)]);
    d.unique.insert(known[std::size_t(i % 400)]);
    d.total += 2;
  }
  d.text += "\r\n\x1a";
  Scenario s = checking_document("TelvarnOverAListOfTheSameStart", d, known, "TELVARN.LIS");
  std::vector<std::string> old_words(wrong.begin(), wrong.begin() + 1000);
  for (const auto& w : words('s', 2000)) old_words.push_back(w);
  s.grown_before = word_list(old_words);
  s.files["LETTER.MIS"] = s.grown_before;
  return s;
}

// dictupdate L.MIS over a dictionary of some 270 KB: insertions, deletions
// and a tail copy of many chunks, the blocks read ahead all the way.
Scenario updater_update() {
  std::vector<std::string> entries;
  for (int i = 0; i < 60000; i += 2) {
    char w[16];
    std::snprintf(w, sizeof w, "w%06d", i);
    entries.push_back(w);
  }
  std::string dictionary = word_list(entries);
  std::string list = word_list({"a", "w000100", "w000101", "w004000", "w020000", "w020001x"});
  updater_test::Expected x = updater_test::model_update(dictionary, list);
  Scenario s;
  s.name = "DictupdateUpdate";
  s.exe = kDictupdate;
  s.args = {"L.MIS"};
  s.files = {{"TELVARN.LIS", dictionary}, {"L.MIS", list}};
  s.endings = {
      updater_test::update_output("L.MIS", "TELVARN.LIS", x.deleted),
      "Opening file :  L.MIS\r\n\r\nFile error in opening L.MIS\r\n",
      "Opening file :  L.MIS\r\nOpening file: TELVARN.LIS\r\n\r\n"
      "File error in opening TELVARN.LIS\r\n",
  };
  s.grown = "TELVARN.LIS";
  s.grown_results = {x.dictionary, dictionary};
  s.journal = "TELVARN-*.JNL";
  s.journal_remains = " remains; the next run of dictupdate finishes the update of TELVARN.LIS.\r\n";
  s.restored_ending = "Opening file :  L.MIS\r\nOpening file: TELVARN.LIS\r\n"
                      "Restored TELVARN.LIS from its journal.\r\nUPDATING\r\n\r\n";
  for (const auto& w : x.deleted) s.restored_ending += "Deleting word  " + w + "\r\n";
  updater_test::Expected twice = updater_test::model_update(x.dictionary, list);
  s.finished_ending = updater_test::update_output("L.MIS", "TELVARN.LIS", twice.deleted);
  s.finished_result = twice.dictionary;
  return s;
}

// dictcheck over some 160 KB, several reads of its buffer, with a few pairs
// out of order and old bytes after the data end.
Scenario order_check() {
  auto entries = words('d', 20000);
  std::swap(entries[700], entries[701]);
  entries[3000] = entries[2999];
  entries[14500] = "Upper";
  std::string dictionary = word_list(entries) + std::string("\0stale\r\n", 8);
  std::string out = "CHECKING  WORDS.LIS\r\n";
  for (std::size_t i = 1; i < entries.size(); ++i)
    if (!(entries[i - 1] < entries[i])) out += entries[i - 1] + "  " + entries[i] + "\r\n";
  out += "Dictionary contains " + std::to_string(entries.size()) + " words.\r\n";
  Scenario s;
  s.name = "DictcheckMultiBuffer";
  s.exe = kDictcheck;
  s.args = {"WORDS.LIS", "IGNORED"};
  s.files = {{"WORDS.LIS", dictionary}};
  s.endings = {out};
  return s;
}

// ---- judging one run --------------------------------------------------------

bool is_prefix(const std::string& part, const std::string& whole) {
  return whole.compare(0, part.size(), part) == 0 && part.size() <= whole.size();
}

// How a run that does not end with status 0 ends its output.
enum class Report {
  kAlways,       // the run-time error report
  kUnlessStuck,  // the report, unless standard output itself stays broken
  kNever,        // the keyboard interrupt: no report
};

// What is wrong with the files other than the one the run writes: one left
// behind (a journal too, unless one may be left), one changed, one gone.
std::string other_files_untouched(const Scenario& s, const Files& after, bool journals_allowed) {
  std::string why;
  for (const auto& [name, bytes] : after) {
    if (name == s.grown) continue;
    if (journals_allowed && updater_test::is_journal(name)) continue;
    auto was = s.files.find(name);
    if (was == s.files.end()) {
      why += "file left behind: " + name + "; ";
    } else if (was->second != bytes) {
      why += name + " changed; ";
    }
  }
  for (const auto& [name, bytes] : s.files)
    if (after.count(name) == 0) why += name + " gone; ";
  return why;
}

// The complete output of a run whose commit was durable and whose journal,
// left in `dir`, it names; empty when no journal is left.
std::string remains_ending(const Scenario& s, const std::string& dir, const Files& after) {
  if (s.journal_remains.empty()) return "";
  for (const auto& f : after)
    if (updater_test::is_journal(f.first))
      return s.endings.front() + "Journal " + std::filesystem::canonical(dir).string() + "/" +
             f.first + s.journal_remains;
  return "";
}

// Empty when the run ended as it may; otherwise what went wrong.  When a
// journal was left, the dictionary is judged by the run after it.
std::string judge(const Scenario& s, const harness::Run& r, const Files& after,
                  int expected_number, Report rule, bool journal_left,
                  const std::string& remains = "") {
  std::string why;
  if (r.status == -1) return "hung";
  if (r.status > 128 && r.status < 128 + 65)
    return "killed by signal " + std::to_string(r.status - 128);
  if (!r.err.empty()) why += "stderr: " + r.err + "; ";
  if (r.status == 0) {
    if (std::find(s.endings.begin(), s.endings.end(), r.out) == s.endings.end() &&
        (remains.empty() || r.out != remains))
      why += "status 0 with output " + harness::visible(r.out) + "; ";
  } else {
    int number = -1;
    std::string before = r.out;
    bool report = harness::take_error_report(r.out, &before, &number);
    if (!report && rule == Report::kAlways)
      why += "no report at the end: " + harness::visible(r.out) + "; ";
    if (report && rule == Report::kNever) why += "a report after an interrupt; ";
    if (report && number != r.status)
      why += "report " + std::to_string(number) + " but status " + std::to_string(r.status) + "; ";
    if (r.status != expected_number) why += "status " + std::to_string(r.status) + "; ";
    bool prefix = false;
    for (const auto& e : s.endings) prefix = prefix || is_prefix(before, e);
    if (!prefix) why += "output before the report: " + harness::visible(before) + "; ";
  }
  for (const auto& [name, bytes] : after) {
    if (journal_left && (updater_test::is_journal(name) || name == s.grown)) continue;
    if (name == s.grown) {
      bool fits = false;
      for (const auto& g : s.grown_results)
        fits = fits || bytes == g || (s.prefixes && is_prefix(bytes, g));
      // Its old bytes, or new ones only: never old bytes after new ones,
      // even when every call fails from some call on.
      if (!s.grown_before.empty()) fits = fits || bytes == s.grown_before;
      if (!fits) why += name + " holds " + harness::visible(bytes.substr(0, 200)) + "; ";
    }
  }
  return why + other_files_untouched(s, after, journal_left);
}

// Runs the scenario in `dir`, its files laid out first unless `lay` is false.
harness::Run run_in(const Scenario& s, const harness::TempDir& dir, std::vector<std::string> faults,
                    bool lay = true, bool no_valgrind = false) {
  for (const auto& [name, bytes] : s.files) {
    if (!lay) break;
    std::size_t slash = name.find('/');
    if (slash != std::string::npos)
      std::filesystem::create_directories(dir / name.substr(0, slash));
    harness::write_file(dir / name, bytes);
  }
  harness::Options o;
  o.input = s.input;
  o.timeout_seconds = 30;
  o.extra_env = s.env;
  o.no_valgrind = no_valgrind;
  if (!faults.empty()) {
    faults = harness::fault_environment(std::move(faults));
    faults.push_back("FAULT_STD=1");
  }
  o.extra_env.insert(o.extra_env.end(), faults.begin(), faults.end());
  return harness::run(s.exe, s.args, dir.path, o);
}

// ---- the sweeps ---------------------------------------------------------------

struct Sweep {
  const char* name;
  const char* call;   // the calls counted and failed
  const char* error;  // errno of the failure
  int number;         // the number it must end with
  bool stays = false;       // every call from the Nth on fails too
  bool half_write = false;  // the failing write first writes half its bytes
  bool interrupt = false;   // a Ctrl-C at the Nth call instead of a failure
};

const Sweep kSweeps[] = {
    {"IoErrorAtEveryCall", "any", "EIO", 5},
    {"FullDiskAtEveryWrite", "write", "ENOSPC", 101},
    {"DiskFillingUpAtEveryWrite", "write", "ENOSPC", 101, false, true},
    {"BrokenFromEveryCallOn", "any", "EIO", 5, true},
    {"InterruptAtEveryCall", "any", "EIO", 255, false, false, true},
};

enum class RunKind {
  kCheckerFromStandardInput,
  kCheckerWithArguments,
  kCheckerOverAnOldList,
  kCheckerOverAListOfTheSameStart,
  kUpdate,
  kOrderCheck
};

Scenario scenario(RunKind run) {
  switch (run) {
    case RunKind::kCheckerFromStandardInput: return checker_from_standard_input();
    case RunKind::kCheckerWithArguments: return checker_with_arguments();
    case RunKind::kCheckerOverAnOldList: return checker_over_an_old_list();
    case RunKind::kCheckerOverAListOfTheSameStart: return checker_over_a_list_of_the_same_start();
    case RunKind::kUpdate: return updater_update();
    case RunKind::kOrderCheck: return order_check();
  }
  return {};
}

void PrintTo(RunKind run, std::ostream* os) { *os << scenario(run).name; }

struct Case {
  RunKind run;
  Sweep sweep;
};

void PrintTo(const Case& c, std::ostream* os) {
  *os << scenario(c.run).name << "." << c.sweep.name;
}

class EveryCall : public ::testing::TestWithParam<Case> {};

// The run without a fault, laid out in `dir` (or found there when not
// `lay`): it ends normally with the scenario's first ending, leaves
// `expected`, and shows in *calls how many calls of the sweep's kind it
// makes.
void count_calls_of_the_run(const Scenario& s, const harness::TempDir& dir, const Sweep& w,
                            const Files& expected, bool lay, int* calls) {
  harness::TempDir count_dir;
  std::string counter = count_dir / "count";
  harness::Run clean =
      run_in(s, dir, {std::string("FAULT_CALL=") + w.call, "FAULT_COUNT_FILE=" + counter}, lay);
  ASSERT_EQ(clean.status, 0) << harness::visible(clean.out);
  ASSERT_EQ(clean.out, s.endings.front());
  ASSERT_TRUE(harness::files_in(dir.path) == expected);
  *calls = std::stoi(harness::read_file(counter));
  ASSERT_GT(*calls, 0);
}

// The settings of the injector that make the sweep's failure at call `n`.
std::vector<std::string> failure_at(const Sweep& w, int n) {
  std::vector<std::string> faults = {std::string("FAULT_CALL=") + w.call,
                                     "FAULT_NTH=" + std::to_string(n),
                                     std::string("FAULT_ERRNO=") + w.error};
  if (w.stays) faults.push_back("FAULT_PERSIST=1");
  if (w.half_write) faults.push_back("FAULT_SHORT=1");
  if (w.interrupt) faults.push_back("FAULT_ACTION=interrupt");
  return faults;
}

// What the sweep's failure lets the run end with.
Report report_rule(const Sweep& w) {
  return w.interrupt ? Report::kNever : w.stays ? Report::kUnlessStuck : Report::kAlways;
}

TEST_P(EveryCall, EndsAsPromised) {
  const Scenario s = scenario(GetParam().run);
  const Sweep& w = GetParam().sweep;

  // The run without a fault ends normally and shows the calls it makes.
  harness::TempDir plain;
  Files expected = s.files;
  if (!s.grown.empty()) expected[s.grown] = s.grown_results.front();
  int calls = 0;
  ASSERT_NO_FATAL_FAILURE(count_calls_of_the_run(s, plain, w, expected, true, &calls));

  int own_messages = 0, reports = 0, journals = 0;
  for (int n = 1; n <= calls; ++n) {
    harness::TempDir dir;
    harness::Run r = run_in(s, dir, failure_at(w, n));
    Files after = harness::files_in(dir.path);
    // A failure that stays can stop the old bytes from going back, and one
    // after the commit can stop the journal from going: the next run puts
    // either right.
    bool journal_left = false;
    for (const auto& f : after)
      journal_left = journal_left || (!s.journal.empty() && updater_test::is_journal(f.first));
    std::string why = judge(s, r, after, w.number, report_rule(w), journal_left,
                            remains_ending(s, dir.path, after));
    EXPECT_EQ(why, "") << w.call << " " << n << " of " << calls;
    if (journal_left) {
      // The next run puts the old bytes back and updates them, or finishes
      // the commit and updates the new contents, or removes a journal that
      // was never complete and updates.  In the valgrind mode a sample of
      // these runs is enough.
      ++journals;
      harness::Run again = run_in(s, dir, {}, false, journals % 16 != 1);
      EXPECT_EQ(again.status, 0) << n;
      Files finished = expected;
      finished[s.grown] = s.finished_result;
      bool restored = again.out == s.restored_ending && harness::files_in(dir.path) == expected;
      bool done = again.out == s.finished_ending && harness::files_in(dir.path) == finished;
      // A journal never complete goes without a word.
      bool unused = again.out == s.endings.front() && harness::files_in(dir.path) == expected;
      EXPECT_TRUE(restored || done || unused) << "after the journal of " << n << ": "
                                    << harness::visible(again.out);
    }
    (r.status == 0 ? own_messages : reports) += 1;
  }
  std::cout << "[ sweep    ] " << s.name << " " << w.name << ": " << calls << " calls failed, "
            << reports << " ends with a non-zero status, " << own_messages
            << " ends with status 0, " << journals << " journals put back by the next run\n";
}

std::vector<Case> all_cases() {
  std::vector<Case> cases;
  for (RunKind run : {RunKind::kCheckerFromStandardInput, RunKind::kCheckerWithArguments,
                      RunKind::kCheckerOverAnOldList, RunKind::kCheckerOverAListOfTheSameStart,
                      RunKind::kUpdate, RunKind::kOrderCheck})
    for (const Sweep& w : kSweeps) cases.push_back({run, w});
  return cases;
}

INSTANTIATE_TEST_SUITE_P(Runs, EveryCall, ::testing::ValuesIn(all_cases()),
                         [](const auto& param_info) {
  return scenario(param_info.param.run).name + "_" + param_info.param.sweep.name;
});

// ---- a call cut short by a signal, at every call ---------------------------------

// A signal that is not the keyboard interrupt cuts a call short (EINTR):
// the call is made again, and the run ends as it does without the signal.
// Every read, write, sync, lock and wait for input is such a call; each run
// with the kinds of them it makes.
struct CutShort {
  RunKind run;
  const char* call;
};

void PrintTo(const CutShort& c, std::ostream* os) { *os << scenario(c.run).name << "." << c.call; }

class CutShortAtEveryCall : public ::testing::TestWithParam<CutShort> {};

TEST_P(CutShortAtEveryCall, IsMadeAgainAndTheRunEndsAsWithout) {
  const Scenario s = scenario(GetParam().run);
  const std::string call = GetParam().call;
  harness::TempDir count_dir;
  harness::TempDir plain;
  std::string counter = count_dir / "count";
  harness::Run clean = run_in(s, plain, {"FAULT_CALL=" + call, "FAULT_COUNT_FILE=" + counter});
  ASSERT_EQ(clean.out, s.endings.front());
  Files expected = harness::files_in(plain.path);
  int calls = std::stoi(harness::read_file(counter));
  ASSERT_GT(calls, 0);
  for (int n = 1; n <= calls; ++n) {
    harness::TempDir dir;
    harness::Run r = run_in(s, dir, {"FAULT_CALL=" + call, "FAULT_NTH=" + std::to_string(n),
                                     "FAULT_ERRNO=EINTR"});
    EXPECT_EQ(r.status, 0) << call << " " << n << " of " << calls << ": " << harness::visible(r.out);
    EXPECT_EQ(r.out, clean.out) << call << " " << n << " of " << calls;
    EXPECT_TRUE(harness::files_in(dir.path) == expected) << call << " " << n << " of " << calls;
  }
}

const CutShort kCutShort[] = {
    {RunKind::kCheckerFromStandardInput, "read"},  {RunKind::kCheckerFromStandardInput, "write"},
    {RunKind::kCheckerFromStandardInput, "flock"}, {RunKind::kCheckerFromStandardInput, "poll"},
    {RunKind::kCheckerOverAnOldList, "read"},      {RunKind::kCheckerOverAnOldList, "write"},
    {RunKind::kUpdate, "read"},                    {RunKind::kUpdate, "write"},
    {RunKind::kUpdate, "fsync"},                   {RunKind::kUpdate, "flock"},
    {RunKind::kOrderCheck, "read"},                {RunKind::kOrderCheck, "flock"},
};

INSTANTIATE_TEST_SUITE_P(Runs, CutShortAtEveryCall, ::testing::ValuesIn(kCutShort),
                         [](const auto& param_info) {
  return scenario(param_info.param.run).name + "_" + param_info.param.call;
});

// ---- a kill at every call ----------------------------------------------------

// Empty when a run killed at a call left its files as it may; otherwise what
// is wrong.  Nothing is tidied after a kill, so the misspelling list holds
// its old bytes (or is absent when it was), a beginning of its new contents,
// or all of them: never new words followed by old ones.
std::string judge_killed(const Scenario& s, const harness::Run& r, const Files& after) {
  std::string why;
  if (r.status != 128 + 9) why += "status " + std::to_string(r.status) + "; ";
  if (!r.err.empty()) why += "stderr: " + r.err + "; ";
  bool prefix = false;
  for (const auto& e : s.endings) prefix = prefix || is_prefix(r.out, e);
  if (!prefix) why += "output " + harness::visible(r.out) + "; ";
  for (const auto& [name, bytes] : after) {
    auto was = s.files.find(name);
    if (name == s.grown) {
      bool fits = bytes == s.grown_before && was != s.files.end();
      for (const auto& g : s.grown_results) fits = fits || is_prefix(bytes, g);
      if (!fits)
        why += name + " holds " + std::to_string(bytes.size()) + " bytes, ending " +
               harness::visible(bytes.substr(bytes.size() > 40 ? bytes.size() - 40 : 0)) + "; ";
    }
  }
  return why + other_files_untouched(s, after, false);
}

class KilledAtEveryCall : public ::testing::TestWithParam<RunKind> {};

TEST_P(KilledAtEveryCall, LeavesTheListOldOrABeginningOfTheNew) {
  const Scenario s = scenario(GetParam());
  harness::TempDir count_dir;
  harness::TempDir plain;
  std::string counter = count_dir / "count";
  harness::Run clean = run_in(s, plain, {"FAULT_CALL=any", "FAULT_COUNT_FILE=" + counter});
  ASSERT_EQ(clean.out, s.endings.front());
  int calls = std::stoi(harness::read_file(counter));
  ASSERT_GT(calls, 0);
  for (int n = 1; n <= calls; ++n) {
    harness::TempDir dir;
    harness::Run r = run_in(s, dir, {"FAULT_CALL=any", "FAULT_NTH=" + std::to_string(n),
                                     "FAULT_ACTION=kill"});
    EXPECT_EQ(judge_killed(s, r, harness::files_in(dir.path)), "") << "killed at call " << n
                                                                   << " of " << calls;
  }
}

INSTANTIATE_TEST_SUITE_P(Runs, KilledAtEveryCall,
                         ::testing::Values(RunKind::kCheckerWithArguments,
                                           RunKind::kCheckerOverAnOldList,
                                           RunKind::kCheckerOverAListOfTheSameStart),
                         [](const auto& param_info) { return scenario(param_info.param).name; });

// ---- what the journal's checks refuse, under faults --------------------------

// What dictupdate may find at its start and must refuse, leaving it as it
// is: the journal of a rewrite cut short with its final length changed, a
// file that is no journal at the journal's name, or a FIFO there.
enum class Refused { kDamagedJournal, kForeignFile, kFifo };

std::string refused_name(Refused what) {
  return what == Refused::kDamagedJournal ? "DamagedJournal"
         : what == Refused::kForeignFile  ? "ForeignFile"
                                          : "Fifo";
}

// Lays out the dictionary and the list of an update in `dir`, and what is
// refused over them; the scenario of a run that must end with the refusal's
// line, and change nothing.
Scenario refused_start(Refused what, const harness::TempDir& dir) {
  std::string dictionary = updater_test::numbered_words(2500) + "\x1a";
  std::string list = word_list({"a", "w00100x", "w01000", "w02000x"});
  harness::write_file(dir / "TELVARN.LIS", dictionary);
  harness::write_file(dir / "L.MIS", list);
  std::string journal = updater_test::journal_path(dir.path);
  std::string line = updater_test::foreign_line(journal);
  if (what == Refused::kDamagedJournal) {
    harness::Run cut = harness::run(kDictupdate, {"L.MIS"}, dir.path,
                                    harness::with_faults({"FAULT_CALL=write", "FAULT_NTH=7",
                                                          "FAULT_ACTION=kill"}));
    EXPECT_EQ(cut.status, 128 + 9);
    std::string bytes = harness::read_file(journal);
    journal_bytes::store_le64(bytes, journal_bytes::kFinalLengthAt, 1234);
    harness::write_file(journal, bytes);
    line = updater_test::damaged_line(journal);
  } else if (what == Refused::kForeignFile) {
    harness::write_file(journal, std::string(64, '\0') + "not a journal\r\n");
  } else {
    EXPECT_EQ(::mkfifo(journal.c_str(), 0666), 0);
  }
  Scenario s;
  s.name = refused_name(what);
  s.exe = kDictupdate;
  s.args = {"L.MIS"};
  s.files = harness::files_in(dir.path);
  s.endings = {"Opening file :  L.MIS\r\nOpening file: TELVARN.LIS\r\n" + line,
               "Opening file :  L.MIS\r\n\r\nFile error in opening L.MIS\r\n",
               "Opening file :  L.MIS\r\nOpening file: TELVARN.LIS\r\n\r\n"
               "File error in opening TELVARN.LIS\r\n"};
  s.journal = journal;
  return s;
}

bool is_fifo(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0 && S_ISFIFO(st.st_mode);
}

struct RefusedCase {
  Refused what;
  Sweep sweep;
};

void PrintTo(const RefusedCase& c, std::ostream* os) {
  *os << refused_name(c.what) << "." << c.sweep.name;
}

class RefusedUnderFaults : public ::testing::TestWithParam<RefusedCase> {};

// Every call of the run failed in turn: it ends with its line, its own
// message or the report, never hangs on the FIFO, and leaves every file as
// it found it.
TEST_P(RefusedUnderFaults, EndsAsPromisedAndChangesNothing) {
  const Refused what = GetParam().what;
  const Sweep& w = GetParam().sweep;
  int calls = 0;
  {
    harness::TempDir plain;
    Scenario s = refused_start(what, plain);
    ASSERT_NO_FATAL_FAILURE(count_calls_of_the_run(s, plain, w, s.files, false, &calls));
  }
  for (int n = 1; n <= calls; ++n) {
    harness::TempDir dir;
    Scenario s = refused_start(what, dir);
    harness::Run r = run_in(s, dir, failure_at(w, n), false);
    EXPECT_EQ(judge(s, r, harness::files_in(dir.path), w.number, report_rule(w), false), "")
        << s.name << " " << w.call << " " << n << " of " << calls;
    if (what == Refused::kFifo) {
      EXPECT_TRUE(is_fifo(s.journal)) << n;
    }
  }
}

std::vector<RefusedCase> refused_cases() {
  std::vector<RefusedCase> cases;
  for (Refused what : {Refused::kDamagedJournal, Refused::kForeignFile, Refused::kFifo})
    for (const Sweep& w : kSweeps)
      if (std::string(w.call) == "any") cases.push_back({what, w});
  return cases;
}

INSTANTIATE_TEST_SUITE_P(Starts, RefusedUnderFaults, ::testing::ValuesIn(refused_cases()),
                         [](const auto& param_info) {
  return refused_name(param_info.param.what) + "_" + param_info.param.sweep.name;
});

}  // namespace
