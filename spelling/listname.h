// The misspelling list's name, made from the source file's name.
//
// Everything from the first "." of the file name on is replaced by ".MIS";
// a file name without "." gets ".MIS" added.  The file name is what follows
// the last "/", "\" or drive prefix "D:", so a "." in a directory part never
// counts and the list lands beside its document: LETTER.TXT gives
// LETTER.MIS, ..\NOTE.TXT gives ..\NOTE.MIS and sub.d/NOTES gives
// sub.d/NOTES.MIS.
#pragma once

#include <string_view>

#include "common/textfile.h"

namespace telvarn {

Name misspelling_list_name(std::string_view source_name);

}  // namespace telvarn
