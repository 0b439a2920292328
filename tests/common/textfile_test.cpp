#include "common/textfile.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <ostream>
#include <string>
#include <vector>

#include "tests/support/harness.h"

using namespace telvarn;
using harness::TempDir;

namespace {

// Opens `bytes` as a file through a buffer of `size` bytes.
struct Reader {
  TempDir dir;
  TextFile f;
  std::vector<unsigned char> storage;
  Reader(const std::string& bytes, std::size_t size = 4096) : storage(size) {
    harness::write_file(dir / "in.txt", bytes);
    open_read(f, dir / "in.txt", storage);
    EXPECT_EQ(open_result(), 0);
  }
  ~Reader() { close(f); }
  std::string line(std::size_t n) {
    std::vector<char> buf(n + 1);
    std::size_t len = read_line(f, buf.data(), n);
    return std::string(buf.data(), len);
  }
  std::string rest() {
    std::string s;
    while (!at_eof(f)) s += char(read_char(f));
    return s;
  }
};

struct LineCase {
  std::string bytes;
  std::size_t n;
  std::string result;
  std::string next;  // what the reader finds after the line, up to the end
};

class LineRead : public ::testing::TestWithParam<std::tuple<LineCase, std::size_t>> {};

TEST_P(LineRead, MatchesTable) {
  auto [c, buffer] = GetParam();
  Reader r(c.bytes, buffer);
  EXPECT_EQ(r.line(c.n), c.result);
  EXPECT_EQ(r.rest(), c.next) << harness::visible(c.bytes);
  EXPECT_FALSE(error_pending());
}

// The table of the bounded line read, each case through buffers of several
// sizes so that no rule depends on where a refill falls.
const LineCase kLineCases[] = {
    {"abc\r\ndef", 16, "abc", "def"},
    {"abc\rdef", 16, "abc", "def"},
    {"abc\ndef\r\n", 16, "abc", "def\r\n"},
    {"abc\n\r\nxyz", 16, "abc", "\r\nxyz"},
    {"abcdefghij\nxyz", 4, "abcd", "xyz"},
    {"\nxyz", 16, "", "xyz"},
    {"ab\n", 16, "ab", ""},
    {"abcdefghij\r\nxyz", 4, "abcd", "xyz"},
    {"abcd\r\nxyz", 4, "abcd", "xyz"},
    {"\r\nxyz", 16, "", "xyz"},
    {"abc\r\r\nxyz", 16, "abc", "\r\nxyz"},
    {"ab\x1a" "cd", 16, "ab", ""},
    {"ab", 16, "ab", ""},
    {"", 16, "", ""},
    {std::string("a\0b\r\n", 5), 16, std::string("a\0b", 3), ""},
};

INSTANTIATE_TEST_SUITE_P(Table, LineRead,
                         ::testing::Combine(::testing::ValuesIn(kLineCases),
                                            ::testing::Values(1, 2, 3, 128, 4096)),
                         [](const auto& p) {
                           return "case" + std::to_string(p.index / 5) + "_buffer" +
                                  std::to_string(std::get<1>(p.param));
                         });

// A lone LF ends a line just as CR and CR LF do, in every line read: the
// byte by byte read and the one-piece read of a short line into a fixed
// string, whatever the buffer size.
TEST(TextFileRead, LoneLfEndsALineInEveryRead) {
  struct Case {
    std::string bytes;
    std::vector<std::string> lines;
  };
  const std::string letters = "abcdefghijklmnopqrstuvwxyz";
  const Case cases[] = {
      {"zbc\ndef\r\naaa", {"zbc", "def", "aaa"}},
      {"zb\n\r\na", {"zb", "", "a"}},
      {letters + "\n\nq\r\n", {letters.substr(0, 24), "", "q"}},
      {"AB\r\r\n", {"AB", ""}},
      {"ellis\nquennell\nzzyzx\n" + std::string(40, 'w') + "\n", {"ellis", "quennell", "zzyzx", std::string(24, 'w')}},
  };
  for (const Case& c : cases) {
    for (std::size_t buffer : {1, 2, 5, 4096}) {
      Reader raw(c.bytes, buffer);
      Reader fixed(c.bytes, buffer);
      for (const std::string& expected : c.lines) {
        EXPECT_FALSE(at_eof(raw.f));
        EXPECT_EQ(raw.line(24), expected) << harness::visible(c.bytes) << " buffer " << buffer;
        FixedString<24> line;
        read_line(fixed.f, line);
        EXPECT_EQ(std::string(line.view()), expected)
            << harness::visible(c.bytes) << " buffer " << buffer;
      }
      EXPECT_TRUE(at_eof(raw.f));
      EXPECT_TRUE(at_eof(fixed.f));
    }
  }
}

TEST(TextFileRead, CtrlZStopsTestsButNotCharacterReads) {
  Reader r("ab\x1a" "cd");
  EXPECT_EQ(r.line(16), "ab");
  EXPECT_TRUE(at_eof(r.f));
  EXPECT_TRUE(at_eof(r.f));  // consumes nothing
  EXPECT_EQ(r.line(16), "");
  EXPECT_EQ(read_char(r.f), kCtrlZ);  // the real byte, consumed
  EXPECT_FALSE(at_eof(r.f));
  EXPECT_EQ(read_char(r.f), 'c');
}

TEST(TextFileRead, PhysicalEndReadsAsCtrlZForGood) {
  Reader r("x", 1);
  EXPECT_EQ(read_char(r.f), 'x');
  for (int i = 0; i < 3; ++i) {
    EXPECT_TRUE(at_eof(r.f));
    EXPECT_EQ(read_char(r.f), kCtrlZ);
    EXPECT_EQ(r.line(16), "");
  }
  EXPECT_FALSE(error_pending());
}

TEST(TextFileRead, CrCrLfGivesLineThenEmptyLine) {
  Reader r("abc\r\r\nxyz\r\n");
  EXPECT_EQ(r.line(16), "abc");
  EXPECT_FALSE(at_eof(r.f));
  EXPECT_EQ(r.line(16), "");
  EXPECT_EQ(r.line(16), "xyz");
  EXPECT_TRUE(at_eof(r.f));
}

TEST(TextFileRead, LongLineIsCutAndConsumedWhole) {
  std::string longline(5000, 'q');
  Reader r(longline + "\r\nnext\r\n", 128);
  EXPECT_EQ(r.line(255), std::string(255, 'q'));
  EXPECT_EQ(r.line(255), "next");
}

TEST(TextFileOpen, MissingFileIsError2AndStaysClosed) {
  TempDir dir;
  TextFile f;
  open_read(f, dir / "none.txt");
  EXPECT_EQ(open_result(), kErrFileNotFound);
  EXPECT_EQ(f.mode, FileMode::kClosed);
  EXPECT_EQ(open_result(), 0);  // the query cleared it
  open_read(f, dir / "nodir/none.txt");
  EXPECT_EQ(open_result(), kErrPathNotFound);
  open_read(f, dir.path);
  EXPECT_EQ(open_result(), kErrAccessDenied);
}

TEST(TextFileWrite, DiskFileIsWrittenOnlyWhenFullAndAtClose) {
  TempDir dir;
  TextFile f;
  open_write(f, dir / "out.txt");
  ASSERT_EQ(open_result(), 0);
  EXPECT_FALSE(f.device);
  write_line(f, "hello");
  EXPECT_EQ(harness::read_file(dir / "out.txt"), "");
  write(f, std::string(128, 'x'));
  EXPECT_EQ(harness::read_file(dir / "out.txt").size(), 128u);
  write(f, Byte{kCtrlZ});
  close(f);
  EXPECT_EQ(harness::read_file(dir / "out.txt"),
            "hello\r\n" + std::string(128, 'x') + "\x1a");
  EXPECT_FALSE(error_pending());
}

TEST(TextFileWrite, ItemsAreWrittenWithoutPadding) {
  TempDir dir;
  TextFile f;
  open_write(f, dir / "out.txt");
  ASSERT_EQ(open_result(), 0);
  write_line(f, "n=", 0, ",", -12, ",", std::int64_t(40000), ",", std::int64_t(-9000000000LL));
  write_line(f);
  close(f);
  EXPECT_EQ(harness::read_file(dir / "out.txt"), "n=0,-12,40000,-9000000000\r\n\r\n");
}

TEST(TextFileWrite, CreateEmptiesExistingFile) {
  TempDir dir;
  harness::write_file(dir / "out.txt", "old contents");
  TextFile f;
  open_write(f, dir / "out.txt");
  ASSERT_EQ(open_result(), 0);
  close(f);
  EXPECT_EQ(harness::read_file(dir / "out.txt"), "");
}

// An existing file is written over, not emptied at its open.  Between any
// two writes it holds its old bytes or a beginning of the new ones, never new
// bytes followed by old: a run killed there leaves no spliced list.  After
// the close it holds the new bytes, and its time of change is now's, even
// when no byte had to be written.
struct WriteOverCase {
  const char* name;
  std::string old_bytes;
  std::string new_bytes;
};

void PrintTo(const WriteOverCase& c, std::ostream* os) { *os << c.name; }

std::string numbered_lines(int first, int count) {
  std::string s;
  for (int i = first; i < first + count; ++i) s += "w" + std::to_string(100000 + i) + "\r\n";
  return s;
}

const std::string kNewList = numbered_lines(0, 1500) + "\x1a";  // three 4096-byte buffers

const WriteOverCase kWriteOverCases[] = {
    {"DiffersAtTheFirstByte", numbered_lines(5000, 3000), kNewList},
    {"SameBytes", kNewList, kNewList},
    {"OldBytesGoOnPastTheNew", kNewList + numbered_lines(2000, 500), kNewList},
    {"NewBytesGoOnPastTheOld", kNewList.substr(0, 6000), kNewList},
    {"DiffersInTheSecondBuffer", kNewList.substr(0, 6001) + numbered_lines(4000, 3000), kNewList},
    {"DiffersInTheLastByte", kNewList.substr(0, kNewList.size() - 1) + "!", kNewList},
    {"OneOldByte", "w", kNewList},
};

class WriteOver : public ::testing::TestWithParam<WriteOverCase> {};

TEST_P(WriteOver, HoldsTheOldBytesOrABeginningOfTheNew) {
  const WriteOverCase& c = GetParam();
  TempDir dir;
  const std::string path = dir / "LIST.MIS";
  harness::write_file(path, c.old_bytes);
  const struct timespec long_ago[2] = {{978307200, 0}, {978307200, 0}};  // 2001
  ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), long_ago, 0), 0);
  std::vector<unsigned char> buffer(4096);
  TextFile f;
  open_write(f, path, {}, buffer);
  ASSERT_EQ(open_result(), 0);
  for (std::size_t at = 0; at < c.new_bytes.size(); at += 700) {
    write(f, c.new_bytes.substr(at, 700));
    ASSERT_EQ(open_result(), 0);
    std::string now = harness::read_file(path);
    EXPECT_TRUE(now == c.old_bytes || c.new_bytes.compare(0, now.size(), now) == 0)
        << "after " << at + 700 << " bytes the file holds " << now.size();
  }
  close(f);
  ASSERT_EQ(open_result(), 0);
  EXPECT_TRUE(harness::read_file(path) == c.new_bytes);
  struct stat st;
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  EXPECT_GT(st.st_mtim.tv_sec, long_ago[1].tv_sec);
}

INSTANTIATE_TEST_SUITE_P(Cases, WriteOver, ::testing::ValuesIn(kWriteOverCases),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

TEST(TextFileWrite, FileOpenForReadingIsNeverEmptied) {
  TempDir dir;
  harness::write_file(dir / "NOTE.MIS", "keep me");
  TextFile in, out;
  open_read(in, dir / "NOTE.MIS");
  ASSERT_EQ(open_result(), 0);
  const TextFile* keep[] = {&in};
  open_write(out, dir / "note.mis", keep);  // the same file by another spelling
  EXPECT_EQ(open_result(), kErrAccessDenied);
  close(in);
  EXPECT_EQ(harness::read_file(dir / "NOTE.MIS"), "keep me");
}

TEST(TextFileWrite, FullDeviceFailsWith101AndLaterWritesDoNothing) {
  TextFile f;
  open_write(f, "/dev/full");
  ASSERT_EQ(open_result(), 0);
  EXPECT_TRUE(f.device);
  write_line(f, "a", "b");
  EXPECT_EQ(open_result(), kErrDiskFull);
  close(f);
  EXPECT_EQ(open_result(), 0);
}

// A reader opened with small reads looks further ahead into the rest of its
// storage: a short file is held whole, a longer one up to the room given,
// and what was read before stays first.
TEST(TextFileReadAhead, WidenedBufferHoldsTheFileUpToTheRoomGiven) {
  TempDir dir;
  harness::write_file(dir / "short.txt", "0123456789");
  harness::write_file(dir / "long.txt", std::string(40, 'x') + "tail");
  std::vector<unsigned char> storage(32);
  TextFile f;
  open_read(f, dir / "short.txt", std::span(storage).first(4));
  ASSERT_EQ(open_result(), 0);
  std::int64_t length = -1;
  EXPECT_TRUE(file_length(f, &length));
  EXPECT_EQ(length, 10);
  EXPECT_EQ(read_char(f), '0');
  EXPECT_EQ(read_ahead(f, storage.size()), 9u);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(f.buffer + f.pos), 9), "123456789");
  close(f);
  open_read(f, dir / "long.txt", std::span(storage).first(4));
  ASSERT_EQ(open_result(), 0);
  EXPECT_EQ(read_ahead(f, storage.size()), 32u);
  widen_buffer(f, 8);  // never shrinks
  EXPECT_EQ(f.size, 32u);
  EXPECT_EQ(open_result(), 0);
  close(f);
}

// A file with no length is no failure: it is read ahead instead.
TEST(TextFileReadAhead, DeviceAndStandardInputHaveNoLengthAndNoError) {
  TextFile f;
  open_read(f, "/dev/null");
  ASSERT_EQ(open_result(), 0);
  std::int64_t length = -1;
  EXPECT_FALSE(file_length(f, &length));
  EXPECT_FALSE(error_pending());
  EXPECT_EQ(read_ahead(f, kOwnBufferSize), 0u);
  close(f);
  TextFile in;
  in.standard = true;
  in.mode = FileMode::kReading;
  EXPECT_FALSE(file_length(in, &length));
  EXPECT_FALSE(error_pending());
}

}  // namespace
