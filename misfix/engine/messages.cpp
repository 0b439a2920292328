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

void warn(std::string_view message) { write_message(shown(message)); }

void end_in_trouble(std::string_view message, int error) {
  if (error == kErrInterrupted) plat_exit(kExitInterrupted);
  warn(message);
  exit_in_trouble();
}

}  // namespace misfix
