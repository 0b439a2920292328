// misfix's messages on standard error (tool/messages.h), with every name
// and word in them shown as the screens show them (display.h): no byte of a
// file name or of a document reaches the terminal unless it is printable.
#pragma once

#include <string>
#include <string_view>

#include "common/replace.h"

namespace misfix {

// A name or a word as a person may be shown it: control bytes, and high
// bytes that the locale does not show as characters, as visible escapes.
std::string shown(std::string_view text);

// What went wrong when the rewrite of `name` did not put its new bytes in
// place for good, `kept` saying what is left as it was; empty when it did.
std::string not_in_place(const telvarn::Replacement& w, const std::string& name,
                         std::string_view kept);

// What went wrong, as a value that the front end turns into a message and
// a status: the message (empty when nothing did) and the failure's number,
// when it has one.
struct Trouble {
  std::string message;
  int error = 0;
};

inline bool any_trouble(const Trouble& t) { return !t.message.empty() || t.error != 0; }

// "misfix: MESSAGE" on standard error, the message shown safely.
void warn(std::string_view message);

// The end of a run in trouble: the message, then status 2; an interrupt
// (`error`) ends it at once with status 130.
[[noreturn]] void end_in_trouble(std::string_view message, int error = 0);
inline void end_in_trouble(const Trouble& t) { end_in_trouble(t.message, t.error); }

// The same, when there is trouble; nothing when there is none.
inline void end_if_trouble(const Trouble& t) {
  if (any_trouble(t)) end_in_trouble(t);
}

}  // namespace misfix
