// misfix over several documents, standard input and pipes, and the
// personal dictionary, end to end in a fresh directory: exact output, exit
// status and every file left behind.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <string>
#include <vector>

#include "tests/support/harness.h"

namespace {

using Files = std::map<std::string, std::string>;

const std::string kDictionary = harness::word_list({"cat", "sat", "ten", "the"});

harness::Run misfix(const harness::TempDir& dir, const std::vector<std::string>& args,
                    const harness::Options& options = {}) {
  return harness::run(MISFIX_EXE, args, dir.path, options);
}

harness::Options with_input(const std::string& input) {
  harness::Options o;
  o.input = input;
  return o;
}

// The data directory of a run: XDG_DATA_HOME set to `data`.
harness::Options with_data_home(const std::string& data) {
  harness::Options o;
  o.env = {"XDG_DATA_HOME=" + data};
  return o;
}

void put_documents(const harness::TempDir& dir) {
  harness::write_file(dir / "TELVARN.LIS", kDictionary);
  harness::write_file(dir / "a.txt", "The cat sat.\n");
  harness::write_file(dir / "b.txt", "teh catt\n");
  harness::write_file(dir / "c.txt", "Teh cat\n");
}

// ---- several documents -------------------------------------------------------

// Every operand is a document, each reported under its own name in the
// order named; the status is over them all, and trouble with one of them
// wins while the others are still checked.
TEST(Documents, EachOperandIsCheckedInOrder) {
  struct Case {
    std::vector<std::string> args;
    std::string out, err;
    int status;
  };
  const Case cases[] = {
      {{"-l", "-n0", "a.txt", "b.txt"}, "b.txt:1:1: teh:\nb.txt:1:5: catt:\n", "", 1},
      {{"-l", "-n0", "b.txt", "a.txt", "c.txt"},
       "b.txt:1:1: teh:\nb.txt:1:5: catt:\nc.txt:1:1: Teh:\n", "", 1},
      {{"-l", "-n0", "a.txt", "a.txt"}, "", "", 0},
      {{"-l", "-n1", "c.txt", "none.txt", "b.txt"},
       "c.txt:1:1: Teh: The\nb.txt:1:1: teh: the\nb.txt:1:5: catt: cat\n",
       "misfix: none.txt: No such file\n", 2},
      {{"-l", "none.txt", "a.txt"}, "", "misfix: none.txt: No such file\n", 2},
      {{"--json", "-n0", "a.txt", "c.txt"},
       "{\"file\":\"c.txt\",\"line\":1,\"column\":1,\"offset\":0,\"length\":3,"
       "\"word\":\"Teh\",\"checked\":\"teh\",\"suggestions\":[]}\n",
       "", 1},
      // Off a terminal, with no mode named, as -l.
      {{"-n0", "a.txt", "c.txt"}, "c.txt:1:1: Teh:\n",
       "misfix: not at a terminal: listing the misspellings as -l does\n", 1},
  };
  for (const Case& c : cases) {
    harness::TempDir dir;
    put_documents(dir);
    Files before = harness::files_in(dir.path);
    auto r = misfix(dir, c.args);
    std::string shown;
    for (const std::string& a : c.args) shown += " " + a;
    EXPECT_EQ(r.out, c.out) << shown;
    EXPECT_EQ(r.err, c.err) << shown;
    EXPECT_EQ(r.status, c.status) << shown;
    EXPECT_EQ(harness::files_in(dir.path), before) << shown;
  }
}

// ---- standard input and pipes ------------------------------------------------

// "-", /dev/stdin and a process substitution's /dev/fd name are read as any
// file is, standard input named "-" in the lines and the records.
TEST(StandardInput, ReadWhereverAFileIs) {
  harness::TempDir dir;
  put_documents(dir);
  const std::string text = "the catt\nteh\n";
  auto dash = misfix(dir, {"-l", "-n1", "-"}, with_input(text));
  EXPECT_EQ(dash.out, "-:1:5: catt: cat\n-:2:1: teh: the\n");
  EXPECT_EQ(dash.err, "");
  EXPECT_EQ(dash.status, 1);

  auto json = misfix(dir, {"--json", "-n0", "-"}, with_input("teh\n"));
  EXPECT_EQ(json.out,
            "{\"file\":\"-\",\"line\":1,\"column\":1,\"offset\":0,\"length\":3,"
            "\"word\":\"teh\",\"checked\":\"teh\",\"suggestions\":[]}\n");
  EXPECT_EQ(json.status, 1);

  auto device = misfix(dir, {"-l", "-n0", "a.txt", "/dev/stdin"}, with_input(text));
  EXPECT_EQ(device.out, "/dev/stdin:1:5: catt:\n/dev/stdin:2:1: teh:\n");
  EXPECT_EQ(device.err, "");
  EXPECT_EQ(device.status, 1);

  auto clean = misfix(dir, {"-l", "-"}, with_input("The cat.\n"));
  EXPECT_EQ(clean.out, "");
  EXPECT_EQ(clean.status, 0);

  // A pipe that the shell names: /dev/fd/N.
  harness::Options shell;
  shell.env = {"PATH=/usr/bin:/bin"};
  auto substituted = harness::run(
      "/bin/bash", {"-c", std::string("exec '") + MISFIX_EXE + "' -l -n0 <(printf 'teh\\n')"},
      dir.path, shell);
  EXPECT_EQ(substituted.err, "");
  EXPECT_EQ(substituted.status, 1);
  EXPECT_EQ(substituted.out.rfind("/dev/fd/", 0), 0u) << substituted.out;
  EXPECT_NE(substituted.out.find(":1:1: teh:\n"), std::string::npos) << substituted.out;
}

// --fix on standard input writes the corrected text to standard output,
// every other byte as it was, and writes no file: there is no document
// name for a misspelling list.
TEST(StandardInput, FixWritesTheCorrectedTextToStandardOutput) {
  harness::TempDir dir;
  put_documents(dir);
  harness::write_file(dir / "FIXES", "teh the\ncatt\n");
  Files before = harness::files_in(dir.path);
  auto r = misfix(dir, {"--fix", "FIXES", "-"}, with_input("Teh catt\r\nTEH\x1a tail"));
  EXPECT_EQ(r.out, "The catt\r\nTHE\x1a tail");
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(harness::files_in(dir.path), before);

  // What the fix list leaves is named, and is status 1.
  auto left = misfix(dir, {"--fix", "FIXES", "-"}, with_input("zzq teh\n"));
  EXPECT_EQ(left.out, "zzq the\n");
  EXPECT_EQ(left.err,
            "misfix: FIXES:2: catt is not a misspelling of -; passed over\n"
            "misfix: -: not in FIXES: zzq\n");
  EXPECT_EQ(left.status, 1);
  EXPECT_EQ(harness::files_in(dir.path), before);
}

// ---- further word lists ------------------------------------------------------

// -p lists, LF or CR LF, in any order and any case, each given once or more,
// are right words for every document.
TEST(FurtherLists, TakenAsRightWords) {
  harness::TempDir dir;
  put_documents(dir);
  harness::write_file(dir / "lf.lis", "teh\n");
  harness::write_file(dir / "crlf.lis", "Zebra\r\nCATT\r\n\x1a");
  EXPECT_EQ(misfix(dir, {"-l", "-n0", "-p", "lf.lis", "b.txt", "c.txt"}).out, "b.txt:1:5: catt:\n");
  auto both = misfix(dir, {"-l", "-plf.lis", "--personal=crlf.lis", "b.txt", "c.txt"});
  EXPECT_EQ(both.out, "");
  EXPECT_EQ(both.err, "");
  EXPECT_EQ(both.status, 0);
  auto missing = misfix(dir, {"-l", "-p", "none.lis", "b.txt"});
  EXPECT_EQ(missing.out, "");
  EXPECT_EQ(missing.err, "misfix: none.lis: No such file\n");
  EXPECT_EQ(missing.status, 2);
}

// ---- the personal dictionary -------------------------------------------------

const std::string kPersonalPath = "telvarn/PERSONAL.LIS";

// Found through XDG_DATA_HOME when it is absolute, through HOME otherwise
// (unset, empty or relative); --no-personal leaves it out.
TEST(Personal, FoundByTheXdgRules) {
  harness::TempDir dir;
  put_documents(dir);
  ASSERT_EQ(::mkdir((dir / "data").c_str(), 0700), 0);
  ASSERT_EQ(::mkdir((dir / "data/telvarn").c_str(), 0700), 0);
  harness::write_file(dir / "data" + "/" + kPersonalPath, harness::word_list({"catt", "teh"}));
  ASSERT_EQ(::mkdir((dir / "home").c_str(), 0700), 0);
  ASSERT_EQ(::mkdir((dir / "home/.local").c_str(), 0700), 0);
  ASSERT_EQ(::mkdir((dir / "home/.local/share").c_str(), 0700), 0);
  ASSERT_EQ(::mkdir((dir / "home/.local/share/telvarn").c_str(), 0700), 0);
  harness::write_file(dir / "home/.local/share/" + kPersonalPath, harness::word_list({"teh"}));
  struct Case {
    std::vector<std::string> env;
    std::vector<std::string> extra_args;
    std::string out;
  };
  const std::string home = "HOME=" + dir.path + "/home";
  const std::string all = "b.txt:1:1: teh:\nb.txt:1:5: catt:\n";
  const Case cases[] = {
      {{"XDG_DATA_HOME=" + dir.path + "/data"}, {}, ""},
      {{"XDG_DATA_HOME=" + dir.path + "/data", home}, {}, ""},
      {{home}, {}, "b.txt:1:5: catt:\n"},
      {{"XDG_DATA_HOME=", home}, {}, "b.txt:1:5: catt:\n"},
      {{"XDG_DATA_HOME=data", home}, {}, "b.txt:1:5: catt:\n"},
      {{"XDG_DATA_HOME=" + dir.path + "/data"}, {"--no-personal"}, all},
      {{home}, {"--no-personal"}, all},
      {{"HOME=home"}, {}, all},
      {{"TELVARN_TEST=1"}, {}, all},
  };
  for (const Case& c : cases) {
    harness::Options o;
    o.env = c.env;
    std::vector<std::string> args = {"-l", "-n0"};
    args.insert(args.end(), c.extra_args.begin(), c.extra_args.end());
    args.push_back("b.txt");
    auto r = misfix(dir, args, o);
    std::string shown;
    for (const std::string& e : c.env) shown += " " + e;
    EXPECT_EQ(r.out, c.out) << shown;
    EXPECT_EQ(r.err, "") << shown;
  }
}

// --add makes the dictionary and its directories (mode 0700), keeps it in
// byte order in the list format that dictcheck and the checker read, and
// never takes a word out: a word added again stays.
TEST(Personal, AddNeverRemovesAndKeepsTheListFormat) {
  harness::TempDir dir;
  put_documents(dir);
  const std::string data = dir / "new/data";
  const std::string personal = data + "/" + kPersonalPath;
  auto first = misfix(dir, {"--add", "Teh", "zebra", "catt"}, with_data_home(data));
  EXPECT_EQ(first.out, personal + ": 3 words added\n");
  EXPECT_EQ(first.err, "");
  EXPECT_EQ(first.status, 0);
  EXPECT_EQ(harness::read_file(personal), harness::word_list({"catt", "teh", "zebra"}));
  for (const std::string& d : {dir / "new", data, data + "/telvarn"}) {
    struct stat st;
    ASSERT_EQ(::stat(d.c_str(), &st), 0) << d;
    EXPECT_EQ(st.st_mode & 07777, 0700u) << d;
  }

  auto again = misfix(dir, {"--add", "teh", "aardvark"}, with_data_home(data));
  EXPECT_EQ(again.out, personal + ": 1 word added\n");
  EXPECT_EQ(again.status, 0);
  EXPECT_EQ(harness::read_file(personal),
            harness::word_list({"aardvark", "catt", "teh", "zebra"}));
  auto same = misfix(dir, {"--add", "teh"}, with_data_home(data));
  EXPECT_EQ(same.out, personal + ": 0 words added\n");
  EXPECT_EQ(harness::read_file(personal),
            harness::word_list({"aardvark", "catt", "teh", "zebra"}));

  // dictcheck finds it in order; the checker reads it as an alternate list.
  harness::write_file(dir / "P.LIS", harness::read_file(personal));
  auto order = harness::run(DICTCHECK_EXE, {"P.LIS"}, dir.path);
  EXPECT_EQ(order.out, "CHECKING  P.LIS\r\nDictionary contains 4 words.\r\n");
  auto checker = harness::run(TELVARN_EXE, {"b.txt", "P.LIS"}, dir.path);
  ASSERT_EQ(checker.status, 0);
  EXPECT_EQ(harness::read_file(dir / "b.MIS"), harness::word_list({}));
  EXPECT_EQ(misfix(dir, {"-l", "b.txt", "c.txt"}, with_data_home(data)).out, "");

  // Not a word: nothing added.
  auto bad = misfix(dir, {"--add", "zzq", "a-b"}, with_data_home(data));
  EXPECT_EQ(bad.err, "misfix: 'a-b' is not a word; nothing added\n");
  EXPECT_EQ(bad.status, 2);
  EXPECT_EQ(harness::read_file(personal),
            harness::word_list({"aardvark", "catt", "teh", "zebra"}));
  // No home to keep it in.
  harness::Options homeless;
  homeless.env = {"TELVARN_TEST=1"};
  auto none = misfix(dir, {"--add", "zzq"}, homeless);
  EXPECT_EQ(none.err, "misfix: no home directory to keep the personal dictionary in\n");
  EXPECT_EQ(none.status, 2);
}

}  // namespace
