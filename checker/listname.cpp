/*
 * Derives one file name from another purely as text, opening nothing.
 */
#include "checker/listname.h"

#include <string>

#include "common/byteorder.h"

namespace telvarn {

Name misspelling_list_name(std::string_view source_name) {
  // With no dot, find returns npos and substr keeps the whole name.
  std::string name(source_name.substr(0, source_name.find('.')));
  name += kMisspellingExtension;
  Name result;
  result.assign(name);
  return result;
}

}  // namespace telvarn
