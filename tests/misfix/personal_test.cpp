// The personal dictionary under attack, end to end: what every way of adding
// refuses, adds at once, an edit landing at every call, a read that fails,
// words written after the Ctrl-Z, special files in the place of a list, and
// a data or cache directory that others could plant links in.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/faults.h"
#include "tests/support/harness.h"
#include "tests/support/lsp_frames.h"

namespace {

using json = nlohmann::json;
namespace fs = std::filesystem;

const std::string kDictionary = harness::word_list({"cat", "sat", "the"});
const std::string kOld = harness::word_list({"keep"});

constexpr uid_t kOtherUser = 65534;

struct Home {
  harness::TempDir dir;
  Home() {
    harness::write_file(dir / "TELVARN.LIS", kDictionary);
    fs::create_directories(dir / "data/telvarn");
  }
  std::string personal() const { return dir / "data/telvarn/PERSONAL.LIS"; }
  std::vector<std::string> env() const { return {"XDG_DATA_HOME=" + dir.path + "/data"}; }
  harness::Run misfix(const std::vector<std::string>& args, const std::string& input = "",
                      std::vector<std::string> faults = {}) const {
    harness::Options o = faults.empty() ? harness::Options{} : harness::with_faults(faults);
    o.env = env();
    o.input = input;
    return harness::run(MISFIX_EXE, args, dir.path, o);
  }
};

using harness::frames;

std::vector<json> parse_frames(const std::string& out) { return harness::whole_frames(out); }

json initialize() {
  return {{"jsonrpc", "2.0"}, {"id", 1}, {"method", "initialize"},
          {"params", {{"capabilities", json::object()}}}};
}

json add_request(int id, const std::string& word) {
  return {{"jsonrpc", "2.0"},
          {"id", id},
          {"method", "workspace/executeCommand"},
          {"params", {{"command", "misfix.addWord"}, {"arguments", {word}}}}};
}

json shutdown_and_exit_request(int id) {
  return {{"jsonrpc", "2.0"}, {"id", id}, {"method", "shutdown"}};
}

const json* response(const std::vector<json>& messages, int id) {
  for (const json& m : messages)
    if (m.contains("id") && m["id"] == id && !m.contains("method")) return &m;
  return nullptr;
}

// What a run leaves in the personal dictionary: its bytes, or "(none)".
std::string personal_after(const Home& h) {
  return harness::file_exists(h.personal()) ? harness::read_file(h.personal()) : "(none)";
}

// ---- words that are no words --------------------------------------------------------

// Each way of adding refuses each of these the same way, through one check:
// --add with its message and status 2, the pipe on standard error (and it
// goes on), the server with InvalidParams; nothing is written.
TEST(PersonalDictionary, EveryWayOfAddingRefusesWhatIsNoWord) {
  struct Bad {
    const char* what;
    std::string word;
    bool by_pipe;  // a pipe line can carry it whole
  };
  const Bad cases[] = {
      {"a Ctrl-Z", "zz\x1aqq", true},
      {"a NUL", std::string("zz\0qq", 5), true},
      {"a CR", "zz\rqq", true},
      {"an LF", "zz\nqq", false},
      {"an ESC sequence", "\x1b[31mzzq", true},
      {"a blank", "zz qq", false},
      {"one letter", "z", true},
      {"256 letters", std::string(256, 'q'), true},
      {"a hundred thousand letters", std::string(100000, 'q'), true},
  };
  for (const Bad& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.word.find('\0') == std::string::npos) {
      Home h;
      harness::write_file(h.personal(), kOld);
      auto r = h.misfix({"--add", "good", c.word});
      EXPECT_EQ(r.status, 2);
      EXPECT_EQ(r.err.rfind("misfix: ", 0), 0u) << r.err;
      EXPECT_NE(r.err.find("; nothing added\n"), std::string::npos) << harness::visible(r.err);
      EXPECT_EQ(r.err.find('\x1a'), std::string::npos);
      EXPECT_LT(r.err.size(), 200u);
      EXPECT_EQ(personal_after(h), kOld);
    }
    if (c.by_pipe) {
      Home h;
      harness::write_file(h.personal(), kOld);
      auto r = h.misfix({"-a"}, "*" + c.word + "\n&" + c.word + "\n*good\n#\n");
      EXPECT_EQ(r.status, 0) << r.err;
      EXPECT_NE(r.err.find("; not added\n"), std::string::npos) << harness::visible(r.err);
      EXPECT_EQ(personal_after(h), harness::word_list({"good", "keep"}));
    }
    Home h;
    harness::write_file(h.personal(), kOld);
    harness::Options o;
    o.env = h.env();
    o.input = frames({initialize(), add_request(2, c.word), add_request(3, "good"),
                      shutdown_and_exit_request(4)});
    auto r = harness::run(MISFIX_EXE, {"--lsp"}, h.dir.path, o);
    auto messages = parse_frames(r.out);
    ASSERT_NE(response(messages, 2), nullptr);
    EXPECT_EQ((*response(messages, 2))["error"]["code"], -32602);
    ASSERT_NE(response(messages, 3), nullptr);
    EXPECT_EQ((*response(messages, 3))["result"], nullptr);
    ASSERT_NE(response(messages, 4), nullptr);
    EXPECT_EQ(personal_after(h), harness::word_list({"good", "keep"}));
  }
}

// The longest word a line holds goes in.
TEST(PersonalDictionary, AWordOfTheLongestLineGoesIn) {
  Home h;
  const std::string longest(255, 'q');
  auto r = h.misfix({"--add", longest});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(personal_after(h), harness::word_list({longest}));
}

// ---- adds at once ------------------------------------------------------------------

// Thirty adds at once, each reporting success, all end up in the file.
TEST(PersonalDictionary, ThirtyAddsAtOnceAllLand) {
  Home h;
  harness::write_file(h.personal(), kOld);
  std::vector<std::string> words = {"keep"};
  std::string script;
  for (int i = 0; i < 30; ++i) {
    std::string w = std::string("add") + char('a' + i / 26) + char('a' + i % 26);
    words.push_back(w);
    script += "( '" MISFIX_EXE "' --add " + w + " >/dev/null || echo lost " + w + " ) &\n";
  }
  script += "wait\n";
  harness::Options o;
  o.env = h.env();
  auto r = harness::run("/bin/sh", {"-c", script}, h.dir.path, o);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "");
  std::sort(words.begin(), words.end());
  EXPECT_EQ(personal_after(h), harness::word_list(words));
}

// ---- an edit at every call --------------------------------------------------------

struct AddRoute {
  const char* what;
  std::vector<std::string> args;
  std::string input;
};

std::vector<AddRoute> add_routes() {
  return {
      {"--add", {"--add", "zzq"}, ""},
      {"the pipe's #", {"-a"}, "*zzq\n#\n"},
      {"the server's add",
       {"--lsp"},
       frames({initialize(), add_request(2, "zzq"), shutdown_and_exit_request(3),
               {{"jsonrpc", "2.0"}, {"method", "exit"}}})},
  };
}

// Another program's edit of the personal dictionary (`echo edited >>`),
// landing before any call of an add, is never lost, and the add still
// lands: it is read with the edit, or it is read again after it.  Only an
// edit between the last look and the rename itself is not seen.
TEST(PersonalDictionary, AnEditAtEveryCallOfAnAddIsNeverLost) {
  const std::string edit = "edited\n";
  const std::string merged = harness::word_list({"edited", "keep", "zzq"});
  const std::string after = harness::word_list({"keep", "zzq"}) + edit;
  for (const AddRoute& route : add_routes()) {
    SCOPED_TRACE(route.what);
    std::vector<std::string> kinds;
    {
      Home h;
      harness::write_file(h.personal(), kOld);
      harness::TempDir trace;
      auto r = h.misfix(route.args, route.input, {"FAULT_CALL=any", "FAULT_TRACE=" + (trace / "calls")});
      ASSERT_EQ(r.status, 0) << r.err;
      std::istringstream lines(harness::read_file(trace / "calls"));
      for (std::string kind; std::getline(lines, kind);) kinds.push_back(kind);
    }
    std::size_t rename = std::find(kinds.begin(), kinds.end(), "rename") - kinds.begin();
    ASSERT_LT(rename, kinds.size());
    int read_again = 0;
    for (std::size_t n = 1; n <= kinds.size(); ++n) {
      if (n == rename + 1) continue;  // just before the rename
      Home h;
      harness::write_file(h.personal(), kOld);
      auto r = h.misfix(route.args, route.input,
                        {"FAULT_CALL=any", "FAULT_NTH=" + std::to_string(n), "FAULT_ACTION=edit",
                         "FAULT_EDIT_PATH=" + h.personal(), "FAULT_EDIT_BYTES=" + edit});
      std::string got = personal_after(h);
      EXPECT_EQ(r.status, 0) << "an edit before call " << n << " (" << kinds[n - 1] << "): " << r.err;
      EXPECT_TRUE(got == merged || (n > rename && got == after))
          << "an edit before call " << n << " (" << kinds[n - 1] << "): " << harness::visible(got);
      read_again += got == merged;
    }
    EXPECT_GT(read_again, 0);
  }
}

// ---- a read that fails ---------------------------------------------------------------

// Only a dictionary that does not exist is empty: a read that fails at any
// point before the new dictionary is in place ends the add with the
// dictionary as it was.  The reads after it (the look at the file written
// over) can only say that the add is done and not whether an edit landed
// meanwhile; once one read is of those, every later one is.
TEST(PersonalDictionary, AReadErrorAnywhereLeavesItAsItWas) {
  int count = 0;
  {
    Home h;
    harness::write_file(h.personal(), kOld);
    harness::TempDir counter;
    auto r = h.misfix({"--add", "zzq"}, "", {"FAULT_CALL=read", "FAULT_COUNT_FILE=" + (counter / "n")});
    ASSERT_EQ(r.status, 0) << r.err;
    count = std::stoi(harness::read_file(counter / "n"));
  }
  ASSERT_GT(count, 1);
  bool placed = false;
  for (int n = 1; n <= count; ++n) {
    Home h;
    harness::write_file(h.personal(), kOld);
    auto r = h.misfix({"--add", "zzq"}, "",
                      {"FAULT_CALL=read", "FAULT_NTH=" + std::to_string(n), "FAULT_ERRNO=EIO"});
    EXPECT_EQ(r.status, 2) << "read " << n;
    const std::string untold = "misfix: " + h.personal() +
                               ": rewritten, but whether it changed while it was rewritten "
                               "cannot be told: Input/output error\n";
    placed = placed || r.err == untold;
    if (placed) {
      EXPECT_EQ(r.err, untold) << "read " << n;
      EXPECT_EQ(personal_after(h), "keep\r\nzzq\r\n\x1A") << "read " << n;
      continue;
    }
    EXPECT_EQ(r.err, "misfix: " + h.personal() +
                         ": Input/output error; the personal dictionary is as it was\n")
        << "read " << n;
    EXPECT_EQ(personal_after(h), kOld) << "read " << n;
  }
}

// ---- words after the Ctrl-Z --------------------------------------------------------

// `echo word >> PERSONAL.LIS` puts the word after the Ctrl-Z: it is right
// in every check, and the next add sorts it in.  A line there that is no
// word is never dropped: the add refuses and says why.
TEST(PersonalDictionary, WordsAfterTheCtrlZCountAndAreKept) {
  Home h;
  harness::write_file(h.personal(), kOld + "Qqxx\n\x1azzyq\r\n");
  harness::write_file(h.dir / "doc.txt", "keep qqxx zzyq wrld\n");
  auto r = h.misfix({"-l", "-n", "0", "doc.txt"});
  EXPECT_EQ(r.out, "doc.txt:1:16: wrld:\n");
  EXPECT_EQ(r.status, 1);
  r = h.misfix({"--add", "hello"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(personal_after(h), harness::word_list({"hello", "keep", "qqxx", "zzyq"}));
  // Nothing new, but words after the end: they are sorted in all the same.
  harness::write_file(h.personal(), kOld + "qqxx\n");
  r = h.misfix({"--add", "keep"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(personal_after(h), harness::word_list({"keep", "qqxx"}));

  const std::string foreign = kOld + "qqxx\n\x01not a word\n";
  harness::write_file(h.personal(), foreign);
  r = h.misfix({"--add", "hello"});
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.err, "misfix: " + h.personal() +
                       ": after its end (a Ctrl-Z) it holds a line that no word list may hold; "
                       "the personal dictionary is as it was\n");
  EXPECT_EQ(personal_after(h), foreign);
}

// ---- special files ----------------------------------------------------------------

// A FIFO, or a link to a device, in the place of the personal dictionary,
// the dictionary or a -p list is refused with a message: never a wait for
// a writer, never a read without end.
TEST(PersonalDictionary, ListsThatAreNoRegularFilesAreRefused) {
  struct Special {
    const char* what;
    const char* place;  // relative to the fixture
    bool fifo;          // else a link to /dev/zero
    std::vector<std::string> args;
  };
  const Special cases[] = {
      {"a FIFO as the personal dictionary", "data/telvarn/PERSONAL.LIS", true, {"-l", "doc.txt"}},
      {"a FIFO to --add to", "data/telvarn/PERSONAL.LIS", true, {"--add", "zzq"}},
      {"/dev/zero as the personal dictionary", "data/telvarn/PERSONAL.LIS", false, {"-l", "doc.txt"}},
      {"/dev/zero to --add to", "data/telvarn/PERSONAL.LIS", false, {"--add", "zzq"}},
      {"-d FIFO", "fifo", true, {"-l", "-d", "fifo", "doc.txt"}},
      {"-p FIFO", "fifo", true, {"-l", "-p", "fifo", "doc.txt"}},
      {"-d /dev/zero", "zero", false, {"-l", "-d", "zero", "doc.txt"}},
      {"-p /dev/zero", "zero", false, {"-l", "-p", "zero", "doc.txt"}},
  };
  for (const Special& c : cases) {
    SCOPED_TRACE(c.what);
    Home h;
    harness::write_file(h.dir / "doc.txt", "the cat sat\n");
    std::string place = h.dir / c.place;
    if (c.fifo) {
      ASSERT_EQ(::mkfifo(place.c_str(), 0600), 0);
    } else {
      ASSERT_EQ(::symlink("/dev/zero", place.c_str()), 0);
    }
    auto r = h.misfix(c.args);
    EXPECT_EQ(r.status, 2);
    std::string shown = std::string(c.place).find('/') != std::string::npos ? place : c.place;
    EXPECT_EQ(r.err, "misfix: " + shown + ": not a regular file" +
                         (c.args[0] == "--add" ? "; the personal dictionary is as it was" : "") + "\n");
    EXPECT_EQ(r.out, "");
    EXPECT_TRUE(c.fifo ? fs::is_fifo(place) : fs::is_symlink(place));
  }
}

// ---- shared directories ------------------------------------------------------------

// With the data or the cache directory where others can write, a telvarn/
// there that is not the user's, or that others can write, is refused with a
// message: no personal dictionary is written, no index kept.
TEST(PersonalDictionary, ADirectoryOthersCouldPlantLinksInIsRefused) {
  struct Shared {
    const char* what;
    mode_t shared_mode;      // of the directory XDG_*_HOME names
    int telvarn;             // 0 none yet; 1 the user's, 0700; 2 another user's; 3 mode 0777; 4 a link
    const char* refusal;     // empty: taken
  };
  const Shared cases[] = {
      {"sticky, no telvarn/ yet", 01777, 0, ""},
      {"sticky, the user's own", 01777, 1, ""},
      {"sticky, another user's", 01777, 2, "another user's directory"},
      {"sticky, others can write it", 01777, 3, "others can write it"},
      {"sticky, a link to the user's own", 01777, 4, "a symbolic link, not a directory"},
      {"not sticky, no telvarn/ yet", 0777, 0,
       "in a directory others can write, without the sticky bit"},
      {"not sticky, the user's own", 0777, 1,
       "in a directory others can write, without the sticky bit"},
      {"not sticky, another user's", 0777, 2, "another user's directory"},
  };
  for (const Shared& c : cases) {
    SCOPED_TRACE(c.what);
    for (bool cache : {false, true}) {
      SCOPED_TRACE(cache ? "the cache" : "the data");
      harness::TempDir dir;
      harness::write_file(dir / "TELVARN.LIS", kDictionary);
      harness::write_file(dir / "doc.txt", "the catt sat\n");
      std::string shared = dir / "shared";
      ASSERT_EQ(::mkdir(shared.c_str(), 0700), 0);
      ASSERT_EQ(::chmod(shared.c_str(), c.shared_mode), 0);
      std::string telvarn = shared + "/telvarn";
      if (c.telvarn == 1 || c.telvarn == 2 || c.telvarn == 3) {
        ASSERT_EQ(::mkdir(telvarn.c_str(), 0700), 0);
      }
      if (c.telvarn == 2 && ::chown(telvarn.c_str(), kOtherUser, kOtherUser) != 0)
        GTEST_SKIP() << "no other owner can be given here";
      if (c.telvarn == 3) {
        ASSERT_EQ(::chmod(telvarn.c_str(), 0777), 0);
      }
      if (c.telvarn == 4) {
        ASSERT_EQ(::mkdir((dir / "mine").c_str(), 0700), 0);
        ASSERT_EQ(::symlink((dir / "mine").c_str(), telvarn.c_str()), 0);
      }
      harness::Options o;
      o.env = {(cache ? "XDG_CACHE_HOME=" : "XDG_DATA_HOME=") + shared,
               (cache ? "XDG_DATA_HOME=" : "XDG_CACHE_HOME=") + dir.path + "/own"};
      auto r = cache ? harness::run(MISFIX_EXE, {"-l", "doc.txt"}, dir.path, o)
                     : harness::run(MISFIX_EXE, {"--add", "zzq"}, dir.path, o);
      std::string refusal = c.refusal;
      auto written = [&] {
        for (const auto& e : fs::recursive_directory_iterator(shared))
          if (fs::is_regular_file(fs::symlink_status(e.path()))) return true;
        return harness::file_exists(dir / "mine/PERSONAL.LIS");
      };
      if (refusal.empty()) {
        EXPECT_EQ(r.status, cache ? 1 : 0) << r.err;
        EXPECT_EQ(r.err, "");
        EXPECT_TRUE(written());
      } else {
        EXPECT_EQ(r.status, cache ? 1 : 2);
        EXPECT_EQ(r.err, "misfix: " + telvarn + ": " + refusal +
                             (cache ? "; the suggestion index is not kept\n" : "; nothing added\n"));
        EXPECT_FALSE(written());
        if (cache) {
          EXPECT_EQ(r.out, "doc.txt:1:5: catt: cat\n");
        }
      }
    }
  }
}

// A link planted at the personal dictionary's name is never written
// through: the add is refused, and what it leads to stays as it was.
TEST(PersonalDictionary, ALinkAtItsNameIsNeverWrittenThrough) {
  Home h;
  harness::write_file(h.dir / "victim", "export PATH=/bin\n");
  ASSERT_EQ(::symlink((h.dir / "victim").c_str(), h.personal().c_str()), 0);
  auto r = h.misfix({"--add", "zzq"});
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.err, "misfix: " + h.personal() +
                       ": not a regular file; the personal dictionary is as it was\n");
  EXPECT_EQ(harness::read_file(h.dir / "victim"), "export PATH=/bin\n");
  EXPECT_TRUE(fs::is_symlink(h.personal()));
}

}  // namespace
