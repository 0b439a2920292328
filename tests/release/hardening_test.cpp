// The programs carry the hardening that Debian's own packages have, and the
// flags that give it are the same whether the build takes them from
// dpkg-buildflags or from its own list.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "tests/release/release_support.h"
#include "tests/support/harness.h"

namespace {

using harness::TempDir;

const std::vector<std::string> kPrograms = {"telvarn", "misfix", "dictupdate", "dictcheck",
                                            "dictmake"};

std::vector<std::string> program_paths() {
  std::vector<std::string> paths;
  for (const std::string& name : kPrograms) paths.push_back(std::string(BUILD_BIN_DIR) + "/" + name);
  return paths;
}

// Whether a program that this build's C compiler makes with -fcf-protection
// carries the x86 control-flow marks that hardening-check looks for.  The
// linker keeps them only when every object of the program has them, the C
// library's start files too, and on Debian 12 those have none: no program
// built there has the marks.
bool toolchain_marks_control_flow(const std::string& hardening_check) {
  TempDir work;
  harness::write_file(work / "empty.c", "int main(void) { return 0; }\n");
  harness::Run cc = harness::run(C_COMPILER, {"-O2", "-fcf-protection", "empty.c", "-o", "empty"},
                                 work.path, release::tool_options());
  if (cc.status != 0) return false;
  harness::Run check = harness::run(hardening_check, {work / "empty"}, work.path,
                                    release::tool_options());
  return check.out.find(" Control flow integrity: yes") != std::string::npos;
}

TEST(Hardening, EveryProgramPassesHardeningCheck) {
  if (!TELVARN_HARDENED) GTEST_SKIP() << "built without the hardening flags (sanitizer or debug build)";
  std::string hardening_check = release::find_tool("hardening-check");
  if (hardening_check.empty()) GTEST_SKIP() << "hardening-check is missing (package devscripts)";
  std::vector<std::string> args;
  if (!toolchain_marks_control_flow(hardening_check)) args.push_back("--nocfprotection");
  for (const std::string& path : program_paths()) args.push_back(path);
  harness::Run r = harness::run(hardening_check, args, BUILD_DIR, release::tool_options());
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  // Each program makes checked calls, so the check is a real one and not
  // hardening-check's "no protectable functions".
  std::size_t checked = 0;
  for (std::size_t at = 0; (at = r.out.find("Fortify Source functions: yes", at)) != std::string::npos;
       ++at)
    ++checked;
  EXPECT_EQ(checked, kPrograms.size()) << r.out;
}

// _FORTIFY_SOURCE may turn a call into its checked form (read into
// __read_chk), which the C library carries out without passing through the
// plain name.  The fault injector replaces the plain names only, so such a
// call would never meet the faults that the tests inject into it.
TEST(Hardening, EveryCallTheFaultInjectorReplacesKeepsItsPlainName) {
  std::string nm = release::find_tool("nm");
  if (nm.empty()) GTEST_SKIP() << "nm is missing (package binutils)";
  const std::vector<std::string> checked_forms = {
      "__read_chk", "__pread_chk", "__pread64_chk", "__ppoll_chk",
      "__open_2",   "__open64_2",  "__openat_2",    "__openat64_2"};
  for (const std::string& path : program_paths()) {
    harness::Run r = harness::run(nm, {"-D", "--undefined-only", path}, BUILD_DIR,
                                  release::tool_options());
    ASSERT_EQ(r.status, 0) << path << r.err;
    std::set<std::string> imported;
    std::size_t at = 0;
    while (at < r.out.size()) {
      std::size_t end = r.out.find('\n', at);
      if (end == std::string::npos) end = r.out.size();
      std::string line = r.out.substr(at, end - at);
      std::size_t name = line.find_last_of(' ');
      std::string symbol = line.substr(name == std::string::npos ? 0 : name + 1);
      imported.insert(symbol.substr(0, symbol.find('@')));
      at = end + 1;
    }
    EXPECT_EQ(imported.count("read"), 1u) << path << " imports no read at all:\n" << r.out;
    for (const std::string& form : checked_forms)
      EXPECT_EQ(imported.count(form), 0u) << path << " calls " << form;
  }
}

// What a configured tree compiles and links with: the words of each
// "FLAGS =" and "LINK_FLAGS =" line of build.ninja, in order.
struct Configured {
  std::string out;
  std::vector<std::set<std::string>> flag_lines;
  std::set<std::string> compile;
  std::set<std::string> link;
};

Configured configure(const TempDir& work, const std::string& dir,
                     const std::vector<std::string>& extra) {
  std::vector<std::string> args = {"-S", SOURCE_DIR, "-B", work / dir, "-G", "Ninja",
                                   "-DCMAKE_BUILD_TYPE=Release", "-DTELVARN_TESTS=OFF",
                                   "-DCMAKE_MAKE_PROGRAM=" MAKE_PROGRAM,
                                   "-DCMAKE_C_COMPILER=" C_COMPILER,
                                   "-DCMAKE_CXX_COMPILER=" CXX_COMPILER};
  args.insert(args.end(), extra.begin(), extra.end());
  harness::Run r = harness::run(CMAKE_EXE, args, work.path, release::tool_options());
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  Configured c;
  c.out = r.out;
  std::string ninja = harness::read_file(work / (dir + "/build.ninja"));
  for (std::size_t at = 0; at < ninja.size();) {
    std::size_t end = ninja.find('\n', at);
    if (end == std::string::npos) end = ninja.size();
    std::string line = ninja.substr(at, end - at);
    at = end + 1;
    bool link = line.rfind("  LINK_FLAGS = ", 0) == 0;
    if (!link && line.rfind("  FLAGS = ", 0) != 0) continue;
    std::set<std::string> words;
    for (std::size_t w = line.find('=') + 1; w < line.size();) {
      std::size_t stop = line.find(' ', w);
      if (stop == std::string::npos) stop = line.size();
      if (stop > w) words.insert(line.substr(w, stop - w));
      w = stop + 1;
    }
    c.flag_lines.push_back(words);
    (link ? c.link : c.compile).insert(words.begin(), words.end());
  }
  return c;
}

TEST(Hardening, FlagsAreTheSameWithOrWithoutDpkgBuildflags) {
  if (std::string(CMAKE_GENERATOR_NAME) != "Ninja") GTEST_SKIP() << "reads Ninja's build files";
  TempDir work;
  Configured with = configure(work, "with", {});
  Configured without =
      configure(work, "without", {"-DDPKG_BUILDFLAGS_EXECUTABLE=" + (work / "none/dpkg-buildflags")});
  if (!release::find_tool("dpkg-buildflags").empty()) {
    EXPECT_NE(with.out.find("Hardening flags from dpkg-buildflags: "), std::string::npos) << with.out;
  }
  EXPECT_NE(without.out.find("Hardening flags from the built-in list"), std::string::npos)
      << without.out;
  EXPECT_FALSE(with.flag_lines.empty());
  EXPECT_EQ(with.flag_lines, without.flag_lines) << with.out << without.out;

  std::vector<std::string> compile = {"-fstack-protector-strong", "-fstack-clash-protection",
                                      "-fPIE", "-U_FORTIFY_SOURCE"};
#if defined(__x86_64__)
  compile.push_back("-fcf-protection");
#endif
  for (const std::string& flag : compile) EXPECT_EQ(without.compile.count(flag), 1u) << flag;
  EXPECT_EQ(without.compile.count("-D_FORTIFY_SOURCE=2") + without.compile.count("-D_FORTIFY_SOURCE=3"),
            1u);
  for (const char* flag : {"-Wl,-z,relro", "-Wl,-z,now", "-pie"})
    EXPECT_EQ(without.link.count(flag), 1u) << flag;
  // The build type's optimisation, not dpkg-buildflags' -O2 -g.
  EXPECT_EQ(with.compile.count("-O3"), 1u);
  EXPECT_EQ(with.compile.count("-O2") + with.compile.count("-g"), 0u);
}

}  // namespace
