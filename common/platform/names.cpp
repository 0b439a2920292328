// Names: a DOS-style name matched to the host path an open would use, and
// the host paths the programs find for themselves.
//
// "D:\DOCS\A.TXT" opens "/DOCS/A.TXT" and "D:A.TXT" opens "A.TXT".  When the
// exact host path does not exist, each component is matched against its
// directory ignoring ASCII case, the first match in byte order winning, as
// DOS names are case-blind.
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <string_view>

#include "common/ascii.h"
#include "common/platform/host.h"

namespace telvarn {

namespace {

bool is_ascii_letter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool exists(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0;
}

// The DOS spelling turned into a host spelling: "\" becomes "/" and a
// leading drive prefix is dropped.
std::string host_spelling(std::string_view name) {
  if (name.size() >= 2 && is_ascii_letter(name[0]) && name[1] == ':')
    name.remove_prefix(2);
  std::string path(name);
  for (char& c : path)
    if (c == '\\') c = '/';
  return path;
}

// The entry of `dir` that equals `component` ignoring case; the first in
// byte order when several do.  Empty when none does.
std::string match_in_directory(const std::string& dir,
                               const std::string& component) {
  DIR* d = ::opendir(dir.empty() ? "." : dir.c_str());
  if (d == nullptr) return {};
  std::string best;
  while (struct dirent* e = ::readdir(d)) {
    std::string_view entry(e->d_name);
    if (entry == "." || entry == "..") continue;
    if (!equal_ignoring_case(entry, component)) continue;
    if (best.empty() || entry < std::string_view(best)) best = entry;
  }
  ::closedir(d);
  return best;
}

}  // namespace

std::string plat_host_path(std::string_view name) {
  std::string path = host_spelling(name);
  if (path.empty() || exists(path)) return path;
  std::string out;
  std::size_t i = 0;
  if (path[0] == '/') {
    out = "/";
    i = 1;
  }
  while (i <= path.size()) {
    std::size_t slash = path.find('/', i);
    if (slash == std::string::npos) slash = path.size();
    std::string component = path.substr(i, slash - i);
    bool last = slash == path.size();
    if (!component.empty() && component != "." && component != "..") {
      std::string exact = out + component;
      if (!exists(exact)) {
        std::string match = match_in_directory(out, component);
        if (match.empty()) return out + path.substr(i);  // nothing to match
        component = match;
      }
    }
    out += component;
    if (last) break;
    out += '/';
    i = slash + 1;
  }
  return out;
}

std::string plat_directory_of(const std::string& host_path) {
  std::size_t slash = host_path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return host_path.substr(0, slash);
}

std::string plat_program_directory() {
  char target[4096];
  ssize_t n = ::readlink("/proc/self/exe", target, sizeof target);
  if (n <= 0 || std::size_t(n) >= sizeof target) return {};
  std::string path(target, std::size_t(n));
  if (path[0] != '/') return {};
  return plat_directory_of(path);
}

int plat_real_path(const std::string& host_path, std::string* resolved) {
  char* p = ::realpath(host_path.c_str(), nullptr);
  if (p == nullptr) return plat_host_error(errno, host_path);
  *resolved = p;
  std::free(p);
  return 0;
}

}  // namespace telvarn
