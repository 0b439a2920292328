// The markup modes, a row each: every name a mode goes by (on the command
// line, in a file's name, in an editor, in the ispell pipe) and the filter
// that reads it.  Every front end finds a mode here and nowhere else;
// adding a mode is its enumerator (markup.h), its row (modes.cpp) and its
// filter's file.
#pragma once

#include <optional>
#include <span>
#include <string_view>

#include "markup/markup.h"

namespace markup {

namespace detail {
struct Scan;
}

struct ModeRow {
  Mode mode;
  // --mode's name for it, and the editors' mode setting's; mode_name's.
  std::string_view name;
  // The other names --mode takes for it.
  std::span<const std::string_view> aliases;
  // The whole names of files read in it, wherever they stand; exact.
  std::span<const std::string_view> file_names;
  // The extensions of a file's name read in it, letters in either case.
  std::span<const std::string_view> extensions;
  // Also read in it: a manual page's section as extension, a digit 1 to 9
  // with at most three letters after it (.1, .3pm, .1ssl).
  bool manual_sections;
  // The editors' language identifiers read in it, letters in either case.
  std::span<const std::string_view> language_ids;
  // The formatter and file types the ispell pipe's ~ names it by, besides
  // its name and aliases; exact.
  std::span<const std::string_view> ispell_types;
  // Marks the bytes the mode skips; none for plain text.
  void (*filter)(detail::Scan&);
};

// Every mode, in the order of the enumerators: the order in which they are
// listed to a user.  No name, extension, language or type is in two rows.
std::span<const ModeRow> modes();

const ModeRow& mode_row(Mode mode);

// The mode the ispell pipe's type name stands for: a mode's name or alias,
// or one of its types; empty for any other name.
std::optional<Mode> mode_for_ispell_type(std::string_view type);

}  // namespace markup
