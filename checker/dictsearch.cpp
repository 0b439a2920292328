#include "checker/dictsearch.h"

#include "common/byteorder.h"

namespace telvarn {

namespace {

constexpr std::string_view kPathMark = "PATH=";
// Only this much of an environment string is looked at.
constexpr std::size_t kEnvironmentTextLimit = 255;

}  // namespace

Name path_lookup(const std::vector<std::string>& environment) {
  Name result;
  for (const std::string& s : environment) {
    std::string_view text(s);
    text = text.substr(0, kEnvironmentTextLimit);
    text = text.substr(0, text.find('\0'));
    // An empty string is the end of the environment strings.
    if (text.empty()) break;
    // Only the variable named PATH: on this host LIBRARY_PATH, MANPATH and
    // the like often come first, and must not stand in for it.
    if (text.starts_with(kPathMark)) result.assign(text.substr(kPathMark.size()));
    if (!result.empty()) break;
  }
  return result;
}

Name next_path_element(Name& path_list) {
  Name element;
  std::string_view list = path_list.view();
  std::size_t semicolon = list.find(';');
  if (semicolon == std::string_view::npos) {
    element.assign(list);
    path_list.length = 0;
    return element;
  }
  element.assign(list.substr(0, semicolon));
  Name rest;
  rest.assign(list.substr(semicolon + 1));
  path_list = rest;
  return element;
}

std::string_view separator_for(std::string_view element) {
  std::size_t last = element.size() - 1;
  if (element.find(':') == last) return "";
  if (element.find('\\') == last) return "";
  return "\\";
}

Name candidate_name(std::string_view element) {
  std::string name(element);
  if (!element.empty()) name += separator_for(element);
  name += kDictionaryName;
  Name candidate;
  candidate.assign(name);
  return candidate;
}

int dictionary_search(TextFile& dictionary, std::span<unsigned char> buffer,
                      const std::vector<std::string>& environment) {
  Name path_list = path_lookup(environment);
  Name element;
  for (;;) {
    open_read(dictionary, candidate_name(element.view()).view(), buffer);
    int last_error = open_result();
    if (last_error == 0) return 0;
    element = next_path_element(path_list);
    if (element.empty()) return last_error;
  }
}

}  // namespace telvarn
