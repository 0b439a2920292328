// The suggestion index kept in the user's cache: it follows the dictionary
// however the dictionary changes, it is trusted only when every check of it
// passes, two runs may build it at once, and a cache that cannot be written
// costs only time.  The oracle throughout is a run with no cache at all,
// which builds its lexicon from the dictionary itself.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <random>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "misfix/suggest/index.h"
#include "misfix/suggest/suggest.h"
#include "tests/support/faults.h"
#include "tests/support/harness.h"

namespace {

namespace fs = std::filesystem;

const std::string kDocument = "catt dgo sheep\r\n";

struct Cache {
  harness::TempDir dir;
  std::string cache() const { return dir / "cache"; }
  std::string index_dir() const { return dir / "cache/telvarn"; }

  Cache() {
    harness::write_file(dir / "TELVARN.LIS", harness::word_list({"cat", "dog", "sheep"}));
    harness::write_file(dir / "doc.txt", kDocument);
  }

  harness::Run misfix(const std::vector<std::string>& args, bool with_cache = true) const {
    harness::Options o;
    if (with_cache) o.env = {"XDG_CACHE_HOME=" + cache()};
    return harness::run(MISFIX_EXE, args, dir.path, o);
  }

  // The one index file of the cache, by its path; empty when there is none.
  std::string index_file() const {
    std::vector<std::string> found;
    if (fs::is_directory(index_dir()))
      for (const auto& e : fs::directory_iterator(index_dir())) found.push_back(e.path());
    EXPECT_LE(found.size(), 1u);
    return found.empty() ? std::string() : found[0];
  }
};

ino_t inode_of(const std::string& path) {
  struct stat st {};
  EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
  return st.st_ino;
}

// Puts back the modification time that `path` had, as an editor or a copy
// that keeps times does.
struct timespec modified(const std::string& path) {
  struct stat st {};
  EXPECT_EQ(::stat(path.c_str(), &st), 0);
  return st.st_mtim;
}
void set_modified(const std::string& path, struct timespec when) {
  struct timespec times[2] = {when, when};
  ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

// A run with the cache gives what a run without it gives, and leaves an
// index behind.
void expect_as_without_cache(const Cache& c, const std::string& why) {
  auto with = c.misfix({"-l", "doc.txt"});
  auto without = c.misfix({"-l", "doc.txt"}, false);
  EXPECT_EQ(with.out, without.out) << why;
  EXPECT_EQ(with.status, 1) << why;
  EXPECT_EQ(with.err, "") << why;
  EXPECT_NE(c.index_file(), "") << why;
}

TEST(SuggestIndex, TheIndexFollowsTheDictionary) {
  Cache c;
  std::string dict = c.dir / "TELVARN.LIS";
  expect_as_without_cache(c, "first run");
  std::string index = c.index_file();
  ino_t first = inode_of(index);
  expect_as_without_cache(c, "unchanged");
  EXPECT_EQ(inode_of(index), first) << "an index that checks out is read, not built again";

  // Another program changes a letter, keeping the size and the time.
  auto when = modified(dict);
  harness::write_file(dict, harness::word_list({"cut", "dog", "sheep"}));
  set_modified(dict, when);
  expect_as_without_cache(c, "edited in place");
  EXPECT_NE(c.misfix({"-l", "doc.txt"}).out.find("catt: cut"), std::string::npos);
  EXPECT_NE(inode_of(index), first);

  // dictupdate takes in a word.
  harness::write_file(c.dir / "NEW.MIS", harness::word_list({"catty"}));
  auto u = harness::run(DICTUPDATE_EXE, {"NEW.MIS"}, c.dir.path);
  ASSERT_EQ(u.status, 0) << u.out;
  expect_as_without_cache(c, "after dictupdate");
  EXPECT_NE(c.misfix({"-l", "doc.txt"}).out.find("catty"), std::string::npos);

  // Another list of the same size, with the same time, copied over it.
  std::string other = c.dir / "OTHER.LIS";
  harness::write_file(other, harness::word_list({"cab", "dig", "sheep", "cutty"}));
  set_modified(other, modified(dict));
  fs::rename(other, dict);
  expect_as_without_cache(c, "copied over");
  EXPECT_NE(c.misfix({"-l", "doc.txt"}).out.find("dgo: dig"), std::string::npos);

  // Rarity data put beside it changes the order, so it is part of the key.
  harness::write_file(c.dir / "TELVARN.FRQ", "cab 60\r\ncutty 1\r\n");
  expect_as_without_cache(c, "rarity data added");
}

// The rarity data decides the order of words equally near: an edit of it
// that keeps its size and its times, or data that could not be read when
// the index was built, never leaves a cached order that a run without the
// cache would not give.
TEST(SuggestIndex, TheIndexFollowsTheRarityDatasContents) {
  const std::string common_cab = "cab 1\r\ncob 90\r\n", common_cob = "cab 90\r\ncob 1\r\n";
  static_assert(sizeof "cab 1\r\ncob 90\r\n" == sizeof "cab 90\r\ncob 1\r\n");
  auto lay = [](const Cache& c, const std::string& data) {
    harness::write_file(c.dir / "TELVARN.LIS", harness::word_list({"cab", "cob", "sheep"}));
    harness::write_file(c.dir / "doc.txt", "cxb\r\n");
    harness::write_file(c.dir / "TELVARN.FRQ", data);
  };
  {
    Cache c;
    lay(c, common_cab);
    const std::string frq = c.dir / "TELVARN.FRQ";
    expect_as_without_cache(c, "first");
    const std::string cab_first = c.misfix({"-l", "doc.txt"}, false).out;
    EXPECT_EQ(cab_first, "doc.txt:1:1: cxb: cab, cob\n");
    auto when = modified(frq);
    harness::write_file(frq, common_cob);
    set_modified(frq, when);
    expect_as_without_cache(c, "the data edited in place, its size and time kept");
    EXPECT_EQ(c.misfix({"-l", "doc.txt"}).out, "doc.txt:1:1: cxb: cob, cab\n");
  }
  // Each open and each read of the run that builds the index failing in
  // turn: whatever that run makes of it, the run after it, with nothing
  // failing, answers as a run without the cache.  Without the data the two
  // would come in byte order, so the data puts them the other way.
  for (std::string call : {"open", "read"}) {
    int calls = 0;
    {
      Cache c;
      lay(c, common_cob);
      harness::TempDir counter_dir;
      harness::Options o = harness::with_faults({"FAULT_CALL=" + call,
                                                 "FAULT_COUNT_FILE=" + counter_dir / "count"});
      o.env = {"XDG_CACHE_HOME=" + c.cache()};
      ASSERT_EQ(harness::run(MISFIX_EXE, {"-l", "doc.txt"}, c.dir.path, o).status, 1);
      calls = std::stoi(harness::read_file(counter_dir / "count"));
      ASSERT_GT(calls, 0);
    }
    for (int n = 1; n <= calls; ++n) {
      Cache c;
      lay(c, common_cob);
      harness::Options o = harness::with_faults({"FAULT_CALL=" + call, "FAULT_NTH=" + std::to_string(n)});
      o.env = {"XDG_CACHE_HOME=" + c.cache()};
      harness::run(MISFIX_EXE, {"-l", "doc.txt"}, c.dir.path, o);
      auto after = c.misfix({"-l", "doc.txt"});
      EXPECT_EQ(after.out, "doc.txt:1:1: cxb: cob, cab\n") << call << " " << n;
      EXPECT_EQ(after.status, 1) << call << " " << n;
    }
  }
}

// The rarity data's key from its bytes and from its file read in pieces
// agree, at every length about the pieces' edges and on random bytes; a
// byte changed anywhere changes it.
TEST(SuggestIndex, TheRarityKeyOfAFileIsThatOfItsBytes) {
  std::mt19937 random(8);
  harness::TempDir dir;
  const std::string path = dir / "TELVARN.FRQ";
  constexpr std::size_t kPiece = 1 << 16;
  for (std::size_t size : {std::size_t(0), std::size_t(1), std::size_t(31), std::size_t(33),
                           kPiece - 1, kPiece, kPiece + 1, 2 * kPiece, 3 * kPiece + 7,
                           std::size_t(random() % (5 * kPiece))}) {
    std::string bytes(size, '\0');
    for (char& b : bytes) b = char(random());
    harness::write_file(path, bytes);
    std::uint64_t from_file = 0;
    ASSERT_TRUE(misfix::rarity_key_of_file(path, &from_file)) << size;
    EXPECT_EQ(from_file, misfix::rarity_key(bytes)) << size;
    EXPECT_NE(from_file, 0u) << size;
    if (size == 0) continue;
    std::string changed = bytes;
    changed[random() % size] ^= char(1 + random() % 255);
    EXPECT_NE(misfix::rarity_key(changed), from_file) << size;
    EXPECT_NE(misfix::rarity_key(bytes.substr(0, size - 1)), from_file) << size;
  }
  std::uint64_t none = 0;
  EXPECT_FALSE(misfix::rarity_key_of_file(dir / "absent", &none));
}

TEST(SuggestIndex, ACopyOfTheDictionaryElsewhereHasItsOwnIndex) {
  Cache c;
  expect_as_without_cache(c, "first");
  fs::create_directory(c.dir / "elsewhere");
  harness::write_file(c.dir / "elsewhere/TELVARN.LIS",
                      harness::word_list({"cat", "dog", "sheep", "dingo"}));
  harness::Options o;
  o.env = {"XDG_CACHE_HOME=" + c.cache()};
  auto r = harness::run(MISFIX_EXE, {"-l", "../doc.txt"}, c.dir / "elsewhere", o);
  EXPECT_NE(r.out.find("dingo"), std::string::npos) << r.out;
  // The first dictionary's index is still its own.
  std::size_t files = 0;
  for ([[maybe_unused]] const auto& e : fs::directory_iterator(c.index_dir())) ++files;
  EXPECT_EQ(files, 2u);
  auto again = c.misfix({"-l", "doc.txt"});
  EXPECT_EQ(again.out.find("dingo"), std::string::npos);
}

// Each way an index file can be wrong: it is built again, and the file
// written anew is the index a fresh run writes.
TEST(SuggestIndex, ACorruptIndexIsNeverTrusted) {
  struct Damage {
    const char* what;
    void (*apply)(std::string& bytes);
  };
  const Damage damages[] = {
      {"emptied", [](std::string& b) { b.clear(); }},
      {"cut inside the header", [](std::string& b) { b.resize(40); }},
      {"cut after the header", [](std::string& b) { b.resize(64); }},
      {"cut by one byte", [](std::string& b) { b.pop_back(); }},
      {"a byte added", [](std::string& b) { b.push_back('x'); }},
      {"another magic", [](std::string& b) { b[0] ^= 1; }},
      {"another version", [](std::string& b) { b[8] ^= 1; }},
      {"another key", [](std::string& b) { b[16] ^= 1; }},
      {"a node changed", [](std::string& b) { b[64 + 16 + 4] ^= 1; }},
      {"a letter of a word changed", [](std::string& b) { b[b.size() - 2] ^= 0x20; }},
      {"the body checksum changed", [](std::string& b) { b[56] ^= 1; }},
  };
  for (const Damage& d : damages) {
    Cache c;
    expect_as_without_cache(c, "first");
    std::string index = c.index_file();
    const std::string good = harness::read_file(index);
    std::string bad = good;
    d.apply(bad);
    harness::write_file(index, bad);
    expect_as_without_cache(c, d.what);
    EXPECT_EQ(harness::read_file(c.index_file()), good) << d.what;
  }
}

// What stands at the index's name is not a file of ours: it is never read,
// a FIFO never waited for, and the run still suggests.
TEST(SuggestIndex, AnythingButAFileAtTheIndexNameIsPassedOver) {
  Cache c;
  expect_as_without_cache(c, "first");
  std::string index = c.index_file();
  const std::string good = harness::read_file(index);
  fs::remove(index);
  ASSERT_EQ(::mkfifo(index.c_str(), 0600), 0);
  auto r = c.misfix({"-l", "doc.txt"});
  EXPECT_EQ(r.out, c.misfix({"-l", "doc.txt"}, false).out);
  EXPECT_TRUE(fs::is_fifo(index));
  fs::remove(index);
  // A link to a good index elsewhere is not read: the index is built again,
  // and never written where the link leads (a private file's name is never
  // followed), so the file it leads to is untouched.
  harness::write_file(c.dir / "planted", "not an index");
  ino_t planted = inode_of(c.dir / "planted");
  fs::create_symlink(c.dir / "planted", index);
  expect_as_without_cache(c, "a symbolic link");
  EXPECT_EQ(inode_of(c.dir / "planted"), planted);
  EXPECT_EQ(harness::read_file(c.dir / "planted"), "not an index");
  EXPECT_TRUE(fs::is_symlink(index));
}

// The trie and the word starts are checked as well as the checksum: an index
// whose checksum is right for a body whose nodes or words lead outside it is
// refused.
TEST(SuggestIndex, ATrieOutOfShapeIsRefusedWithItsChecksumRight) {
  struct Shape {
    const char* what;
    void (*apply)(misfix::Lexicon& lx);
  };
  const Shape shapes[] = {
      {"children past the end", [](misfix::Lexicon& lx) {
         lx.built_nodes[0].first_child = std::uint32_t(lx.built_nodes.size());
       }},
      {"a child before its parent", [](misfix::Lexicon& lx) { lx.built_nodes[0].first_child = 0; }},
      {"a word past the words", [](misfix::Lexicon& lx) { lx.built_nodes[0].word = 1000; }},
      {"a word one past the last", [](misfix::Lexicon& lx) { lx.built_nodes[0].word = 2; }},
      {"a word below none", [](misfix::Lexicon& lx) { lx.built_nodes[0].word = -2; }},
      {"the lowest word number", [](misfix::Lexicon& lx) { lx.built_nodes[0].word = INT32_MIN; }},
      {"too many children", [](misfix::Lexicon& lx) { lx.built_nodes[0].child_count = 60000; }},
      {"a leaf's children past the end", [](misfix::Lexicon& lx) {
         misfix::TrieNode& last = lx.built_nodes.back();
         last.first_child = std::uint32_t(lx.built_nodes.size());
         last.child_count = 1;
       }},
      {"word starts out of order", [](misfix::Lexicon& lx) {
         lx.built_starts[1] = 5;
         lx.built_starts[2] = 4;
       }},
  };
  misfix::IndexKey key{1, 2, 3};
  for (const Shape& s : shapes) {
    misfix::Lexicon lx;
    misfix::add_word_list(lx, harness::word_list({"cat", "dog"}));
    misfix::finish_lexicon(lx);
    std::string good = misfix::index_bytes(lx, key);
    misfix::Lexicon read;
    ASSERT_TRUE(misfix::view_index(read, reinterpret_cast<const unsigned char*>(good.data()),
                                   good.size(), key));
    EXPECT_EQ(misfix::suggest(read, "catt", 5), misfix::suggest(lx, "catt", 5));
    s.apply(lx);
    std::string bad = misfix::index_bytes(lx, key);
    misfix::Lexicon refused;
    EXPECT_FALSE(misfix::view_index(refused,
                                    reinterpret_cast<const unsigned char*>(bad.data()),
                                    bad.size(), key))
        << s.what;
    EXPECT_TRUE(refused.nodes.empty()) << s.what;
  }
}

// A run that lives long, as an editor keeps the pipe: started with its
// standard input and output on pipes, fed a line at a time.
struct LongRun {
  pid_t pid = -1;
  int in = -1;   // its standard input
  int out = -1;  // its standard output and error
  std::string seen;

  LongRun(const std::string& exe, const std::vector<std::string>& args, const std::string& cwd,
          const std::vector<std::string>& env) {
    int to[2], from[2];
    if (::pipe(to) != 0 || ::pipe(from) != 0) throw std::runtime_error("pipe");
    std::vector<std::string> all = {exe};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv, envp;
    for (const std::string& a : all) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    for (const std::string& e : env) envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
    pid = ::fork();
    if (pid < 0) throw std::runtime_error("fork");
    if (pid == 0) {
      ::dup2(to[0], 0);
      ::dup2(from[1], 1);
      ::dup2(from[1], 2);
      ::close(to[0]);
      ::close(to[1]);
      ::close(from[0]);
      ::close(from[1]);
      if (::chdir(cwd.c_str()) == 0) ::execve(exe.c_str(), argv.data(), envp.data());
      ::_exit(127);
    }
    ::close(to[0]);
    ::close(from[1]);
    in = to[1];
    out = from[0];
  }
  ~LongRun() {
    if (in >= 0) ::close(in);
    if (out >= 0) ::close(out);
    if (pid > 0) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, nullptr, 0);
    }
  }

  void type(const std::string& bytes) {
    ASSERT_EQ(::write(in, bytes.data(), bytes.size()), ssize_t(bytes.size()));
  }
  // Reads until `text` has come; false at the end of its output, or when it
  // has not come within a limit that is only against a hung run.
  bool wait_for(const std::string& text) {
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (seen.find(text) == std::string::npos) {
      if (std::chrono::steady_clock::now() > limit) return false;
      struct pollfd p = {out, POLLIN, 0};
      if (::poll(&p, 1, 1000) <= 0) continue;
      char buf[4096];
      ssize_t n = ::read(out, buf, sizeof buf);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return false;
      seen.append(buf, std::size_t(n));
    }
    return true;
  }
  // Ends its input, reads the rest of its output, and returns its status.
  int finish() {
    ::close(in);
    in = -1;
    while (wait_for("\x01never\x01")) {
    }
    int status = 0;
    if (::waitpid(pid, &status, 0) != pid) return -1;
    pid = -1;
    return WIFSIGNALED(status) ? 128 + WTERMSIG(status) : WEXITSTATUS(status);
  }
};

// The index is cut short or written over while a long run holds it (a
// cache cleaner, a restore from a backup, a cp over it): the run goes on
// answering as it did, from its own copy, and never dies of it.
TEST(SuggestIndex, AChangeToTheIndexNeverReachesARunThatReadIt) {
  struct Change {
    const char* what;
    void (*apply)(const std::string& index, const std::string& other);
  };
  const Change changes[] = {
      {"cut to nothing", [](const std::string& index, const std::string&) {
         ASSERT_EQ(::truncate(index.c_str(), 0), 0);
       }},
      {"cut to its half", [](const std::string& index, const std::string&) {
         ASSERT_EQ(::truncate(index.c_str(), off_t(fs::file_size(index) / 2)), 0);
       }},
      {"another dictionary's index written over it", [](const std::string& index,
                                                        const std::string& other) {
         harness::write_file(index, other);
       }},
      {"every byte of it changed", [](const std::string& index, const std::string&) {
         std::string bytes = harness::read_file(index);
         for (char& b : bytes) b = char(~b);
         harness::write_file(index, bytes);
       }},
      {"removed", [](const std::string& index, const std::string&) {
         ASSERT_EQ(::unlink(index.c_str()), 0);
       }},
  };
  // The index of a dictionary of the same shape, whose words answer otherwise.
  std::string other;
  {
    Cache o;
    harness::write_file(o.dir / "TELVARN.LIS", harness::word_list({"cut", "dig", "sheep"}));
    ASSERT_EQ(o.misfix({"-l", "doc.txt"}).status, 1);
    other = harness::read_file(o.index_file());
  }
  const std::string first = "catt\n", then = "dgo\ncatt\nsheep\n";
  for (const Change& change : changes) {
    Cache c;
    expect_as_without_cache(c, change.what);
    const std::string index = c.index_file();
    harness::Options o;
    o.input = first + then;
    const harness::Run expected = harness::run(MISFIX_EXE, {"-a"}, c.dir.path, o);
    ASSERT_EQ(expected.status, 0);
    ASSERT_NE(expected.out.find("& catt 1 0: cat\n"), std::string::npos) << expected.out;

    LongRun pipe(MISFIX_EXE, {"-a"}, c.dir.path, {"XDG_CACHE_HOME=" + c.cache()});
    pipe.type(first);
    ASSERT_TRUE(pipe.wait_for("& catt 1 0: cat\n\n")) << change.what << ": " << pipe.seen;
    change.apply(index, other);
    const bool left = harness::file_exists(index);
    const std::string changed = left ? harness::read_file(index) : "";
    pipe.type(then);
    EXPECT_EQ(pipe.finish(), 0) << change.what;
    EXPECT_EQ(pipe.seen, expected.out) << change.what;
    // The run made its lexicon once, and looked at the file no more.
    EXPECT_EQ(harness::file_exists(index), left) << change.what;
    if (left) {
      EXPECT_EQ(harness::read_file(index), changed) << change.what;
    }
  }
}

// The lexicon read from a kept index answers as the lexicon built fresh
// from the same dictionary, rarity data and further words, for random
// dictionaries and random words near their words and far from them.
TEST(SuggestIndex, AnIndexReadBackAnswersAsTheLexiconBuiltFresh) {
  std::mt19937 random(32);
  auto pick = [&](std::size_t n) { return std::size_t(random() % n); };
  const std::string letters = "abcdeilnorstu'";
  auto random_word = [&](std::size_t shortest, std::size_t longest) {
    std::string w;
    std::size_t length = shortest + pick(longest - shortest + 1);
    for (std::size_t i = 0; i < length; ++i) w += letters[pick(letters.size() - 1)];
    if (w.size() >= 2 && pick(8) == 0) w.insert(1 + pick(w.size() - 1), "'");
    if (pick(16) == 0) w += "\xc3\xa9";  // a letter beyond ASCII
    return w;
  };
  harness::TempDir dir;
  for (int round = 0; round < 12; ++round) {
    std::vector<std::string> words;
    for (std::size_t i = 0, n = 50 + pick(400); i < n; ++i) words.push_back(random_word(2, 9));
    std::sort(words.begin(), words.end());
    words.erase(std::unique(words.begin(), words.end()), words.end());
    std::string data;
    for (const std::string& w : words)
      if (pick(3) != 0) data += w + " " + std::to_string(pick(120)) + "\r\n";
    std::string further;
    for (int i = 0; i < 10; ++i) further += random_word(3, 7) + "\r\n";
    auto build = [&](misfix::Lexicon& lx) {
      misfix::add_word_list(lx, harness::word_list(words));
      misfix::finish_lexicon(lx);
      if (round % 4 != 0) misfix::add_rarity(lx, data);
    };
    misfix::Lexicon fresh;
    build(fresh);
    const misfix::IndexKey key{std::uint64_t(round) + 1, words.size(), round % 4 != 0 ? 7u : 0u};
    const std::string path = dir / ("cache/telvarn/" + std::to_string(round) + ".idx");
    std::string refusal;
    ASSERT_TRUE(misfix::keep_index(fresh, path, key, &refusal)) << round << ": " << refusal;
    misfix::Lexicon read;
    ASSERT_TRUE(misfix::load_index(read, path, key)) << round;
    EXPECT_FALSE(read.index_copy.data == nullptr);
    if (round % 2 == 1) {
      misfix::add_further_words(fresh, further);
      misfix::add_further_words(read, further);
    }
    for (int i = 0; i < 150; ++i) {
      std::string probe = random_word(1, 10);
      if (i % 2 == 0) {
        // A word of the dictionary with a letter changed, left out or added.
        probe = words[pick(words.size())];
        std::size_t at = pick(probe.size());
        switch (pick(3)) {
          case 0: probe[at] = letters[pick(letters.size() - 1)]; break;
          case 1: probe.erase(at, 1); break;
          default: probe.insert(at, 1, letters[pick(letters.size() - 1)]);
        }
      }
      for (std::size_t limit : {1u, 5u, 10u})
        ASSERT_EQ(misfix::suggest(read, probe, limit), misfix::suggest(fresh, probe, limit))
            << "round " << round << ", " << harness::visible(probe) << ", " << limit;
    }
  }
}

TEST(SuggestIndex, TwoRunsBuildingAtOnceBothSucceed) {
  // A dictionary large enough that the two builds overlap.
  std::vector<std::string> words;
  for (char a = 'a'; a <= 'z'; ++a)
    for (char b = 'a'; b <= 'z'; ++b)
      for (char d = 'a'; d <= 'z'; d += 3) words.push_back(std::string{'c', a, b, d});
  Cache c;
  harness::write_file(c.dir / "TELVARN.LIS", harness::word_list(words));
  const auto alone = c.misfix({"-l", "doc.txt"}, false);
  for (int round = 0; round < 4; ++round) {
    fs::remove_all(c.cache());
    harness::Run runs[2];
    std::thread other([&] { runs[1] = c.misfix({"-l", "doc.txt"}); });
    runs[0] = c.misfix({"-l", "doc.txt"});
    other.join();
    for (const harness::Run& r : runs) {
      EXPECT_EQ(r.out, alone.out);
      EXPECT_EQ(r.status, 1);
      EXPECT_EQ(r.err, "");
    }
    // One index is left, and it is whole: the next run reads it.
    std::string index = c.index_file();
    ino_t kept = inode_of(index);
    EXPECT_EQ(c.misfix({"-l", "doc.txt"}).out, alone.out);
    EXPECT_EQ(inode_of(index), kept);
  }
}

TEST(SuggestIndex, AnUnwritableCacheStillSuggests) {
  Cache c;
  fs::create_directory(c.cache());
  harness::write_file(c.index_dir(), "not a directory");
  auto r = c.misfix({"-l", "doc.txt"});
  EXPECT_EQ(r.out, c.misfix({"-l", "doc.txt"}, false).out);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(harness::read_file(c.index_dir()), "not a directory");
}

TEST(SuggestIndex, ADocumentWithNoMisspellingBuildsNothing) {
  Cache c;
  harness::write_file(c.dir / "clean.txt", "cat dog\r\n");
  auto r = c.misfix({"-l", "clean.txt"});
  EXPECT_EQ(r.status, 0);
  EXPECT_FALSE(fs::exists(c.cache()));
}

}  // namespace
