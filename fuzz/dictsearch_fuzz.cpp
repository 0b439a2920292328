// Fuzzes the dictionary search: PATH lookup over fuzz-made environment
// strings, the path elements, the separator rule and the order of the
// candidates, against a model of the rules.  The opens themselves are caught
// here: while the search runs, `open` records the host path it is asked for
// and fails the first K candidates (K chosen by the input) with a chosen
// error, then succeeds, so the candidates tried, the one left open and the
// error number returned can all be compared.
//
// Input: byte 0 is K, byte 1 picks the error; the rest is the environment
// strings, separated by 0xFF bytes (a string may hold a NUL).
#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdint>
#include <string>
#include <vector>

#include "common/names.h"
#include "fuzz/memfile.h"
#include "spelling/dictsearch.h"

using namespace telvarn;

namespace {

struct Catcher {
  bool active = false;
  std::size_t fail_first = 0;  // the opens that fail before one succeeds
  int error = ENOENT;
  std::vector<std::string> paths;
};

Catcher g_catch;

int real_open(const char* path, int flags, mode_t mode) {
  return int(::syscall(SYS_openat, AT_FDCWD, path, flags, mode));
}

struct ErrorCase {
  int error;
  int number;  // what the search returns for it
};

const ErrorCase kErrors[] = {{EACCES, 5},  {EIO, 5},    {EMFILE, 4},
                             {ENOTDIR, 3}, {EISDIR, 5}, {EROFS, 5}};

// ---- the model ------------------------------------------------------------

std::string model_path_lookup(const std::vector<std::string>& environment) {
  for (const auto& s : environment) {
    std::string text = s.substr(0, s.find('\0'));
    // The host's own list is taken whole; any other value through the first
    // 255 characters of its string.
    if (text.rfind("PATH=/", 0) != 0) text = text.substr(0, 255);
    if (text.empty()) return "";
    // Only the variable named PATH counts: names such as LIBRARY_PATH that
    // end in PATH must not stand in for it on this host.
    if (text.rfind("PATH=", 0) == 0 && text.size() > 5) return text.substr(5);
  }
  return "";
}

std::string model_separator(const std::string& element) {
  if (element.find(':') == element.size() - 1) return "";
  if (element.find('\\') == element.size() - 1) return "";
  return "\\";
}

// The candidates in the order they are tried.
std::vector<std::string> model_candidates(const std::string& path_list) {
  std::vector<std::string> names = {std::string(kDictionaryName)};
  std::string rest = path_list;
  for (;;) {
    std::size_t semicolon = rest.find(';');
    std::string element = rest.substr(0, semicolon);
    rest = semicolon == std::string::npos ? "" : rest.substr(semicolon + 1);
    if (element.empty()) return names;
    std::string name = element + model_separator(element) + std::string(kDictionaryName);
    names.push_back(element[0] == '/' ? name : name.substr(0, 255));
  }
}

}  // namespace

// Every open of the process comes here; only those made during the search are
// caught.
extern "C" int open(const char* path, int flags, ...) {
  mode_t mode = 0;
  if (flags & (O_CREAT | O_TMPFILE)) {
    va_list ap;
    va_start(ap, flags);
    mode = mode_t(va_arg(ap, int));
    va_end(ap);
  }
  if (!g_catch.active) return real_open(path, flags, mode);
  g_catch.paths.push_back(path);
  if (g_catch.paths.size() <= g_catch.fail_first) {
    errno = g_catch.error;
    return -1;
  }
  return real_open("/dev/null", O_RDONLY | O_CLOEXEC, 0);
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::Cursor c{data, size};
  std::size_t fail_first = c.byte();
  const ErrorCase& error = kErrors[c.byte() % (sizeof kErrors / sizeof kErrors[0])];
  std::vector<std::string> environment(1);
  for (char b : c.rest()) {
    if (b == '\xff') environment.emplace_back();
    else environment.back() += b;
  }

  // PATH lookup, the elements and the names.
  std::string path_list = model_path_lookup(environment);
  std::string list = path_lookup(environment);
  if (list != path_list) fuzz::fail("PATH lookup");
  std::vector<std::string> candidates = model_candidates(path_list);
  if (candidate_name("") != candidates[0]) fuzz::fail("first candidate");
  for (std::size_t i = 1; i < candidates.size(); ++i) {
    std::string element = next_path_element(list);
    if (element.empty()) fuzz::fail("elements end early");
    if (candidate_name(element) != candidates[i]) fuzz::fail("candidate");
    if (separator_for(element) != model_separator(element)) fuzz::fail("separator");
  }
  // The last candidate is followed by the end of the list or an empty element.
  if (!next_path_element(list).empty()) fuzz::fail("elements go on");

  // The search, with its opens caught.
  unsigned char buffer[64];
  TextFile dictionary;
  g_catch.active = true;
  g_catch.fail_first = fail_first;
  g_catch.error = error.error;
  g_catch.paths.clear();
  int result = dictionary_search(dictionary, buffer, environment);
  g_catch.active = false;

  std::size_t tried = fail_first < candidates.size() ? fail_first + 1 : candidates.size();
  if (g_catch.paths.size() != tried) fuzz::fail("number of candidates tried");
  for (std::size_t i = 0; i < tried; ++i)
    if (g_catch.paths[i] != plat_host_path(candidates[i])) fuzz::fail("candidate opened");
  if (fail_first < candidates.size()) {
    if (result != 0 || dictionary.mode != FileMode::kReading) fuzz::fail("search should succeed");
    if (dictionary.name != candidates[fail_first]) fuzz::fail("name of the open dictionary");
    close(dictionary);
  } else {
    if (result != error.number) fuzz::fail("error number of the last candidate");
    if (dictionary.mode != FileMode::kClosed) fuzz::fail("dictionary left open");
  }
  if (error_pending()) fuzz::fail("error");
  return 0;
}
