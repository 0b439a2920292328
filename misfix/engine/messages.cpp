/*
 * Words the outcome of a file rewrite and sends messages to the user. not_in_place turns a
 * Replacement into a sentence holding names as they are; escaping waits until warn, which passes
 * the whole message through shown. end_in_trouble warns and then ends the run.
 */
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

namespace {

// The name of a version kept beside the file `name` (the host path
// `kept_as`) as the user would give it: beside the name as given, when the
// name is no link into another directory.
std::string kept_name(const std::string& name, const std::string& kept_as) {
  std::string given_dir = plat_directory_of(name);
  std::string resolved;
  // The short form is used only if the given directory resolves to the one that holds the kept
  // version; otherwise the full host path is the name that leads to it. With both in one
  // directory, "docs/a" and a kept "/home/docs/a.1" give "docs/a.1".
  if (plat_real_path(given_dir, &resolved) != 0 || resolved != plat_directory_of(kept_as))
    return kept_as;
  std::string base = kept_as.substr(kept_as.rfind('/') + 1);
  return name.find('/') == std::string::npos ? base : given_dir + "/" + base;
}

}  // namespace

std::string not_in_place(const Replacement& w, const std::string& name, std::string_view kept) {
  switch (w.outcome) {
    case Replaced::kDone:
      // Empty text means success: add_to_personal counts its words as added only then.
      return {};
    case Replaced::kChanged:
      return name + " changed since it was read; nothing written";
    case Replaced::kNotKept:
      return failure_text(name + ": cannot keep " + w.what, w.error) + "; " + std::string(kept);
    case Replaced::kNotRegular:
      return name + ": not a regular file; " + std::string(kept);
    case Replaced::kNotDurable:
      return failure_text(name + ": rewritten, but its directory could not be synced", w.error);
    case Replaced::kChangedMeanwhile:
      // With no name in `what` there is no kept version to point to, so the error is reported
      // instead.
      if (w.what.empty())
        return failure_text(name + " changed while it was rewritten, and the version written "
                                   "over could not be kept",
                            w.error);
      return name + " changed while it was rewritten; the version written over is kept as " +
             kept_name(name, w.what);
    case Replaced::kNotLookedAfter:
      return failure_text(
          name + ": rewritten, but whether it changed while it was rewritten cannot be told",
          w.error);
    case Replaced::kFailed:
      break;
  }
  return failure_text(name, w.error) + "; " + std::string(kept);
}

void warn(std::string_view message) { write_message(shown(message)); }

void end_in_trouble(std::string_view message, int error) {
  // Tested before warn, so an interrupted run ends without a message.
  if (error == kErrInterrupted) plat_exit(kExitInterrupted);
  warn(message);
  exit_in_trouble();
}

}  // namespace misfix
