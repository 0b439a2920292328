#include "common/platform.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>

#include "tests/support/faults.h"
#include "tests/support/harness.h"

using namespace telvarn;
using harness::TempDir;

TEST(PlatformNames, DriveAndBackslashesMapToHostPath) {
  TempDir dir;
  mkdir((dir / "Docs").c_str(), 0755);
  harness::write_file(dir / "Docs/Letter.txt", "x");
  harness::write_file(dir / "Docs/LETTER.TXT", "y");
  // Exact spelling first, then a case-blind match, the first in byte order.
  EXPECT_EQ(plat_host_path("C:" + dir.path + "\\Docs\\Letter.txt"), dir / "Docs/Letter.txt");
  EXPECT_EQ(plat_host_path(dir.path + "\\DOCS\\letter.TXT"), dir / "Docs/LETTER.TXT");
  EXPECT_EQ(plat_host_path(dir.path + "/docs/new.txt"), dir / "Docs/new.txt");
  EXPECT_EQ(plat_host_path("D:A.TXT"), "A.TXT");
  EXPECT_EQ(plat_host_path("D:\\DOCS\\A.TXT"), "/DOCS/A.TXT");
}

TEST(PlatformEnvironment, HostPathListShowsSemicolons) {
  char a[] = "HOME=/root", b[] = "PATH=/usr/bin:/bin", c[] = "XPATH=/a:/b",
       d[] = "PATH=C:\\X:Y";
  char* envp[] = {a, b, c, d, nullptr};
  auto env = plat_environment(envp);
  ASSERT_EQ(env.size(), 4u);
  EXPECT_EQ(env[0], "HOME=/root");
  EXPECT_EQ(env[1], "PATH=/usr/bin;/bin");
  EXPECT_EQ(env[2], "XPATH=/a:/b");
  EXPECT_EQ(env[3], "PATH=C:\\X:Y");
}

TEST(PlatformArguments, EmptyWordsAreSkipped) {
  char p[] = "prog", a[] = "one", e[] = "", b[] = "two words";
  char* argv[] = {p, a, e, b, nullptr};
  auto args = plat_arguments(4, argv);
  ASSERT_EQ(args.size(), 2u);
  EXPECT_EQ(args[1], "two words");
}

// A failed fstat or lock while opening for update keeps its own number; only
// a lock held by another run is access denied.  The probe program makes the
// open; the injector fails the call (the second fstat: the first is the
// open's own look at the file's kind).
TEST(OpenUpdate, FailuresKeepTheirOwnNumbers) {
  struct Case {
    const char* call;
    const char* nth;
    const char* error;
    const char* number;
  };
  const Case cases[] = {
      {"flock", "1", "ENOLCK", "37"}, {"flock", "1", "EBADF", "9"},
      {"flock", "1", "EWOULDBLOCK", "5"}, {"fstat", "2", "ENOLCK", "37"},
      {"fstat", "2", "EBADF", "9"},
  };
  for (const Case& c : cases) {
    harness::TempDir dir;
    harness::write_file(dir / "D.LIS", "a\r\n\x1a");
    harness::Options o =
        harness::with_faults({std::string("FAULT_CALL=") + c.call,
                              std::string("FAULT_NTH=") + c.nth,
                              std::string("FAULT_ERRNO=") + c.error});
    harness::Run r = harness::run(OPEN_UPDATE_PROBE, {"D.LIS"}, dir.path, o);
    EXPECT_EQ(r.status, 0) << c.call << " " << c.error;
    EXPECT_EQ(r.out, std::string(c.number) + "\n") << c.call << " " << c.error;
  }
}

// The number is the suite's; the text of a failure names the host's cause
// where one number stands for several.
TEST(PlatformFailureText, NamesTheRealCause) {
  TempDir dir;
  ASSERT_EQ(::symlink("loop", (dir / "loop").c_str()), 0);
  ASSERT_EQ(::mkdir((dir / "sub").c_str(), 0755), 0);
  struct Case {
    std::string name;
    int number;
    const char* text;
  };
  const Case cases[] = {
      {dir / "loop", kErrPathNotFound, "Too many levels of symbolic links"},
      {dir / "none", kErrFileNotFound, "No such file"},
      {dir / "none/x", kErrPathNotFound, "No such directory"},
      {dir / "sub", kErrAccessDenied, "Is a directory"},
      {dir / std::string(300, 'n'), kErrPathNotFound, "File name too long"},
  };
  for (const Case& c : cases) {
    Handle h = kNoHandle;
    EXPECT_EQ(plat_open_read(c.name, &h), c.number) << c.text;
    EXPECT_EQ(plat_failure_text(c.number), c.text);
  }
  // Only the number that the last failure gave has its cause.
  Handle h = kNoHandle;
  ASSERT_EQ(plat_open_read(dir / "loop", &h), kErrPathNotFound);
  EXPECT_EQ(plat_failure_text(kErrAccessDenied), "Permission denied");
  EXPECT_EQ(plat_error_text(kErrPathNotFound), "No such directory");
}

TEST(PlatformReadAt, ReadsAtAnOffsetAndLeavesThePositionAlone) {
  harness::TempDir dir;
  harness::write_file(dir / "f", "0123456789");
  Handle h;
  ASSERT_EQ(plat_open_read(dir / "f", &h), 0);
  char buf[8];
  std::size_t got = 0;
  ASSERT_EQ(plat_read_at(h, 6, buf, sizeof buf, &got), 0);
  EXPECT_EQ(std::string(buf, got), "6789");
  ASSERT_EQ(plat_read_at(h, 10, buf, sizeof buf, &got), 0);
  EXPECT_EQ(got, 0u);  // the physical end
  ASSERT_EQ(plat_read(h, buf, 3, &got), 0);
  EXPECT_EQ(std::string(buf, got), "012");
  EXPECT_EQ(plat_close(h), 0);
}

TEST(PlatformProcessors, AtLeastOneAndNoMoreThanOnline) {
  std::size_t n = plat_processor_count();
  EXPECT_GE(n, 1u);
  EXPECT_LE(long(n), sysconf(_SC_NPROCESSORS_CONF));
}

// Small and large blocks (those on huge pages) come zeroed and writable, the
// large ones aligned to 2 MB.
TEST(PlatformMemory, BlocksComeZeroedAndLargeOnesAligned) {
  for (std::size_t bytes : {std::size_t{1}, std::size_t{4096}, std::size_t{2} << 20,
                            (std::size_t{5} << 20) + 17}) {
    auto* p = static_cast<unsigned char*>(plat_allocate_zeroed(bytes));
    ASSERT_NE(p, nullptr) << bytes;
    EXPECT_TRUE(std::all_of(p, p + bytes, [](unsigned char c) { return c == 0; })) << bytes;
    if (bytes >= (std::size_t{2} << 20)) {
      EXPECT_EQ(reinterpret_cast<std::uintptr_t>(p) % (std::uintptr_t{2} << 20), 0u);
    }
    std::memset(p, 0xA5, bytes);
    plat_release(p, bytes);
  }
}
