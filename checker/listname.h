// The misspelling list's name, made from the source file's name.
//
// Everything from the first "." of the whole name on, a "." in a directory
// part included, is replaced by ".MIS"; a name without "." gets ".MIS" added.
// So LETTER.TXT gives LETTER.MIS, and ..\NOTE.TXT gives .MIS.
#pragma once

#include <string_view>

#include "common/textfile.h"

namespace telvarn {

Name misspelling_list_name(std::string_view source_name);

}  // namespace telvarn
