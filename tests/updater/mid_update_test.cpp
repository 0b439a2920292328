// The readers of a dictionary never take one in the middle of its update
// for a whole one.  A running update holds the dictionary's lock: telvarn,
// misfix and dictcheck wait for it to end.  An update that was cut short
// left its stamp: each reader ends with one line that names the dictionary
// and sends the user to dictupdate, in its own style and with its own
// status.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/harness.h"
#include "tests/support/updater.h"

using namespace updater_test;
using harness::TempDir;
using harness::word_list;
using Files = std::map<std::string, std::string>;

namespace {

const std::string kTelvarn = TELVARN_EXE;
const std::string kDictcheck = std::string(BUILD_BIN_DIR) + "/dictcheck";
const std::string kMisfix = std::string(BUILD_BIN_DIR) + "/misfix";

// Six letters: "b", then i in base 26.
std::string word(int i) {
  std::string w = "baaaaa";
  for (std::size_t k = 5; k >= 1; --k, i /= 26) w[k] = char('a' + i % 26);
  return w;
}

// The dictionary holds the words of the even numbers.
std::string letter_dictionary() {
  std::vector<std::string> words;
  for (int i = 0; i < 5000; i += 2) words.push_back(word(i));
  return word_list(words);
}

// A letter with a word the dictionary keeps, one the update deletes, one it
// inserts, and one it never holds.
const std::string kLetter = word(100) + " " + word(200) + " " + word(4001) + " zq\r\n\x1a";

std::string interrupted(const std::string& name) {
  return "An update of " + name + " was interrupted; run dictupdate to finish or undo it.";
}

// A dictionary, a list that updates it, and a letter, all in one directory.
struct Setting {
  TempDir dir;
  std::string dictionary = letter_dictionary();
  std::string list = word_list({"a", word(1), word(200), word(4001)});

  explicit Setting(const std::string& dict_name = kDict) {
    harness::write_file(dir / dict_name, dictionary);
    harness::write_file(dir / "L.MIS", list);
    harness::write_file(dir / "LETTER.TXT", kLetter);
  }
  harness::Run run(const std::string& exe, const std::vector<std::string>& args,
                   const std::vector<std::string>& env = {}) const {
    harness::Options o;
    o.env = env;
    o.timeout_seconds = 30;  // only against a run that hangs
    return harness::run(exe, args, dir.path, o);
  }
  // dictupdate killed once the first chunk of `dict_name` is in place.
  void cut_short_update_of(const std::string& dict_name = kDict) const {
    auto r = harness::run(kExe, {"L.MIS", dict_name}, dir.path,
                          with_faults({"FAULT_CALL=write", "FAULT_NTH=7", "FAULT_ACTION=kill"}));
    ASSERT_EQ(r.status, 128 + 9);
    ASSERT_NE(harness::read_file(dir / dict_name), dictionary) << "the first chunk is in place";
  }
  Files files() const { return harness::files_in(dir.path); }
};

// ---- an update that was cut short -------------------------------------------

// Each reader, on the dictionary or on an alternate dictionary left in the
// middle of an update, ends with its line and reads nothing of it; nothing
// is written.
TEST(CutShortUpdate, EveryReaderSaysSoAndReportsNothing) {
  struct Case {
    const char* name;
    std::string stamped;  // the dictionary left in the middle of its update
    std::string exe;
    std::vector<std::string> args;
    std::string out, err;
    int status;
    std::vector<std::string> env = {};
  };
  const std::vector<Case> cases = {
      {"telvarn", kDict, kTelvarn, {"LETTER.TXT"},
       "\r\n" + interrupted(kDict) + " Aborting TELVARN.\r\n", "", 0},
      {"telvarn, alternate", "ALT.LIS", kTelvarn, {"LETTER.TXT", "ALT.LIS"},
       "\r\n" + interrupted("ALT.LIS") + " Aborting TELVARN.\r\n", "", 0},
      {"dictcheck", kDict, kDictcheck, {},
       "CHECKING  TELVARN.LIS\r\n" + interrupted(kDict) + "\r\n", "", 0},
      {"misfix", kDict, kMisfix, {"-l", "-n0", "LETTER.TXT"}, "",
       "misfix: TELVARN.LIS: an update of it was interrupted; run dictupdate to finish or undo it\n", 2},
      {"misfix -d", "OWN.LIS", kMisfix, {"-l", "-n0", "-d", "OWN.LIS", "LETTER.TXT"}, "",
       "misfix: OWN.LIS: an update of it was interrupted; run dictupdate to finish or undo it\n", 2},
      {"misfix -p", "ALT.LIS", kMisfix, {"-l", "-n0", "-p", "ALT.LIS", "LETTER.TXT"}, "",
       "misfix: ALT.LIS: an update of it was interrupted; run dictupdate to finish or undo it\n", 2},
      // The personal dictionary, found through XDG_DATA_HOME (the setting's
      // directory itself holds "telvarn/PERSONAL.LIS").
      {"misfix, personal", "telvarn/PERSONAL.LIS", kMisfix, {"-l", "-n0", "LETTER.TXT"}, "",
       "", 2, {"XDG_DATA_HOME=."}},
  };
  for (const Case& c : cases) {
    Setting s;
    if (c.stamped != kDict) {
      ::mkdir((s.dir / "telvarn").c_str(), 0700);
      harness::write_file(s.dir / c.stamped, s.dictionary);
    }
    s.cut_short_update_of(c.stamped);
    Files before = s.files();
    std::vector<std::string> env = c.env;
    std::string err = c.err;
    if (!env.empty()) {  // an absolute data directory: the setting's
      env = {"XDG_DATA_HOME=" + s.dir.path};
      err = "misfix: " + s.dir.path + "/" + c.stamped +
            ": an update of it was interrupted; run dictupdate to finish or undo it\n";
    }
    auto r = s.run(c.exe, c.args, env);
    EXPECT_EQ(r.out, c.out) << c.name << ": " << harness::visible(r.out);
    EXPECT_EQ(r.err, err) << c.name;
    EXPECT_EQ(r.status, c.status) << c.name;
    EXPECT_TRUE(s.files() == before) << c.name;
  }
}

// Once dictupdate has put the dictionary right, it reads as a whole one
// again: the letter's words as the old dictionary has them.
TEST(CutShortUpdate, AfterDictupdateTheReadersReadItAgain) {
  Setting s;
  s.cut_short_update_of();
  harness::write_file(s.dir / "BIG.MIS", numbered_words(2049));
  auto repair = s.run(kExe, {"BIG.MIS"});
  ASSERT_EQ(repair.status, 0);
  ASSERT_NE(repair.out.find("Restored TELVARN.LIS from its journal."), std::string::npos);
  ASSERT_EQ(harness::read_file(s.dir / kDict), s.dictionary);
  auto r = s.run(kTelvarn, {"LETTER.TXT"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(harness::read_file(s.dir / "LETTER.MIS"), word_list({word(4001), "zq"}));
  auto d = s.run(kDictcheck, {});
  EXPECT_EQ(d.out, "CHECKING  TELVARN.LIS\r\nDictionary contains 2500 words.\r\n");
}

// ---- an update that is running ---------------------------------------------------

// True when a process waits for a lock on the file with inode `ino`, as the
// kernel lists it: a line "N: -> FLOCK ... MAJ:MIN:INODE ...".
bool someone_waits_for_lock(ino_t ino) {
  std::ifstream locks("/proc/locks");
  std::string line;
  const std::string inode = ":" + std::to_string(ino) + " ";
  while (std::getline(locks, line))
    if (line.find("-> FLOCK") != std::string::npos && line.find(inode) != std::string::npos)
      return true;
  return false;
}

// The lock an update holds, taken here: each reader waits until it is
// given up, then reads the dictionary as usual.  The wait is seen in the
// kernel's list of locks, not guessed from the time.
TEST(RunningUpdate, EveryReaderWaitsForItToEnd) {
  struct Case {
    const char* name;
    std::string exe;
    std::vector<std::string> args;
  };
  const std::vector<Case> cases = {
      {"telvarn", kTelvarn, {"LETTER.TXT"}},
      {"dictcheck", kDictcheck, {}},
      {"misfix", kMisfix, {"-l", "-n0", "LETTER.TXT"}},
  };
  for (const Case& c : cases) {
    Setting plain;
    const harness::Run expected = plain.run(c.exe, c.args);
    ASSERT_EQ(expected.err, "") << c.name;

    Setting s;
    // Not handed to the reader: a lock held through its own descriptor would
    // never be given up.
    int fd = ::open((s.dir / kDict).c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::flock(fd, LOCK_EX), 0);
    struct stat st {};
    ASSERT_EQ(::fstat(fd, &st), 0);
    harness::Run r;
    std::atomic<bool> done = false;
    std::thread reader([&] {
      r = s.run(c.exe, c.args);
      done = true;
    });
    // Until one of two events: the reader shows in /proc/locks as waiting
    // for the lock, or it has ended (the harness's own limit ends a hung
    // run).  The kernel tells neither, so the loop looks again at once.
    bool waited = false;
    while (!done) {
      if (someone_waits_for_lock(st.st_ino)) {
        waited = true;
        break;
      }
      std::this_thread::yield();
    }
    ::close(fd);  // the update ends
    reader.join();
    EXPECT_TRUE(waited) << c.name << " did not wait for the running update";
    EXPECT_EQ(r.status, expected.status) << c.name;
    EXPECT_EQ(r.out, expected.out) << c.name;
    EXPECT_EQ(r.err, expected.err) << c.name;
    EXPECT_TRUE(s.files() == plain.files()) << c.name;
  }
}

// While a reader holds the dictionary, no update starts under it: the
// update cannot open the dictionary, as when another update holds it.
TEST(RunningUpdate, IsNotStartedUnderAReader) {
  Setting s;
  int fd = ::open((s.dir / kDict).c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::flock(fd, LOCK_SH), 0);
  auto r = s.run(kExe, {"L.MIS"});
  ::close(fd);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "Opening file :  L.MIS\r\nOpening file: TELVARN.LIS\r\n\r\n"
                   "File error in opening TELVARN.LIS\r\n");
  EXPECT_EQ(harness::read_file(s.dir / kDict), s.dictionary);
}

}  // namespace
