/*
 * Tries file names for the dictionary one after another and leaves the first that opens in the
 * caller's TextFile. The main search starts with the bare name, then uses up its own copy of the
 * PATH value element by element; the other search builds host paths from the program's directory.
 * Both read the open result right after each attempt and return 0 or the last error.
 */
#include "spelling/dictsearch.h"

#include "common/names.h"

namespace telvarn {

namespace {

constexpr std::string_view kPathMark = "PATH=";
// Only this much of an environment string is looked at, unless it is the
// host's own search list.
constexpr std::size_t kEnvironmentTextLimit = 255;

bool is_host_directory(std::string_view element) { return element.starts_with('/'); }

}  // namespace

std::string path_lookup(const std::vector<std::string>& environment) {
  std::string result;
  for (const std::string& s : environment) {
    std::string_view text(s);
    text = text.substr(0, text.find('\0'));
    // An empty string is the end of the environment strings.
    if (text.empty()) break;
    // Only the variable named PATH: on this host LIBRARY_PATH, MANPATH and
    // the like often come first, and must not stand in for it.
    if (!text.starts_with(kPathMark)) continue;
    std::string_view value = text.substr(kPathMark.size());
    // The limit counts the name too, so a value that does not start with "/" keeps at most 255 - 5
    // = 250 characters.
    if (!is_host_directory(value))
      value = text.substr(0, kEnvironmentTextLimit).substr(kPathMark.size());
    result.assign(value);
    // A PATH= with nothing after it does not end the walk; a later one may still supply the list.
    if (!result.empty()) break;
  }
  return result;
}

std::string next_path_element(std::string& path_list) {
  std::size_t semicolon = path_list.find(';');
  if (semicolon == std::string::npos) {
    std::string element = std::move(path_list);
    // A moved-from string has no specified value; clearing it makes the next call return empty,
    // which ends the search.
    path_list.clear();
    return element;
  }
  std::string element = path_list.substr(0, semicolon);
  path_list.erase(0, semicolon + 1);
  return element;
}

std::string_view separator_for(std::string_view element) {
  std::size_t last = element.size() - 1;
  // "C:\" has its first "\" at 2, its last place, so nothing is added; "C:\DOS" has it at 2 of 5
  // and gets one.
  if (element.find(':') == last) return "";
  if (element.find('\\') == last) return "";
  return "\\";
}

std::string candidate_name(std::string_view element) {
  std::string name(element);
  if (!element.empty()) name += separator_for(element);
  name += kDictionaryName;
  if (!is_host_directory(element) && name.size() > kNameCapacity) name.resize(kNameCapacity);
  return name;
}

int dictionary_search(TextFile& dictionary, std::span<unsigned char> buffer,
                      const std::vector<std::string>& environment) {
  std::string path_list = path_lookup(environment);
  // Empty in the first round, which gives the name without a directory.
  std::string element;
  for (;;) {
    open_read(dictionary, candidate_name(element), buffer);
    int last_error = open_result();
    if (last_error == 0) return 0;
    element = next_path_element(path_list);
    // With "A;;B" the search ends after A, and B is not tried.
    if (element.empty()) return last_error;
  }
}

std::vector<std::string> program_dictionary_paths(const std::string& program_directory) {
  if (program_directory.empty()) return {};
  std::string base = program_directory;
  if (!base.ends_with('/')) base += '/';
  const std::string name(kDictionaryName);
  return {base + name, base + std::string(kInstalledDataDirectory) + "/" + name};
}

int program_dictionary_search(TextFile& dictionary, std::span<unsigned char> buffer,
                              const std::string& program_directory) {
  // Returned as it stands when the directory is empty, since the loop then has no rounds.
  int last_error = kErrFileNotFound;
  for (const std::string& path : program_dictionary_paths(program_directory)) {
    open_read_host(dictionary, path, buffer);
    last_error = open_result();
    if (last_error == 0) return 0;
  }
  return last_error;
}

}  // namespace telvarn
