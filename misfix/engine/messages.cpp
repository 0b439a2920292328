#include "misfix/engine/messages.h"

#include "common/platform.h"
#include "common/runtime.h"
#include "misfix/engine/display.h"
#include "tool/messages.h"

namespace misfix {

using namespace telvarn;

std::string shown(std::string_view text) {
  return safe_text(text, utf8_locale(environment_strings()));
}

std::string not_in_place(const Replacement& w, const std::string& name, std::string_view kept) {
  switch (w.outcome) {
    case Replaced::kDone:
      return {};
    case Replaced::kChanged:
      return name + " changed since it was read; nothing written";
    case Replaced::kNotKept:
      return failure_text(name + ": cannot keep " + w.what, w.error) + "; " + std::string(kept);
    case Replaced::kNotRegular:
      return name + ": not a regular file; " + std::string(kept);
    case Replaced::kNotDurable:
      return failure_text(name + ": rewritten, but its directory could not be synced", w.error);
    case Replaced::kFailed:
      break;
  }
  return failure_text(name, w.error) + "; " + std::string(kept);
}

void warn(std::string_view message) { write_message(shown(message)); }

void end_in_trouble(std::string_view message, int error) {
  if (error == kErrInterrupted) plat_exit(kExitInterrupted);
  warn(message);
  exit_in_trouble();
}

}  // namespace misfix
