#include "spelling/listname.h"

#include <string>

#include "common/names.h"

namespace telvarn {

namespace {

// Where the file name starts: after the last directory separator, or after
// a drive prefix.
std::size_t file_name_start(std::string_view name) {
  std::size_t start = 0;
  if (name.size() >= 2 && name[1] == ':' &&
      ((name[0] >= 'A' && name[0] <= 'Z') || (name[0] >= 'a' && name[0] <= 'z')))
    start = 2;
  std::size_t separator = name.find_last_of("/\\");
  if (separator != std::string_view::npos && separator + 1 > start) start = separator + 1;
  return start;
}

}  // namespace

Name misspelling_list_name(std::string_view source_name) {
  std::size_t dot = source_name.find('.', file_name_start(source_name));
  std::string name(source_name.substr(0, dot));
  name += kMisspellingExtension;
  Name result;
  result.assign(name);
  return result;
}

}  // namespace telvarn
