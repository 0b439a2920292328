#include "misfix/lsp/settings.h"

#include <optional>
#include <string>
#include <utility>

#include "common/platform.h"
#include "markup/markup.h"
#include "misfix/engine/session.h"
#include "misfix/engine/messages.h"
#include "misfix/lsp/checking.h"
#include "misfix/lsp/message.h"
#include "misfix/lsp/output.h"

namespace misfix::lsp {

using namespace telvarn;

namespace {

bool severity_value(const json& j, int* severity) {
  static const char* const names[] = {"error", "warning", "information", "hint"};
  if (j.is_number_integer() && j.get<long long>() >= 1 && j.get<long long>() <= 4) {
    *severity = j.get<int>();
    return true;
  }
  for (int i = 0; i < 4; ++i)
    if (j.is_string() && j.get<std::string>() == names[i]) {
      *severity = i + 1;
      return true;
    }
  return false;
}

// The lists' settings: the dictionary, the personal dictionary and the
// further lists, read as they now name them.  Lists that cannot be read
// (one missing, a directory, a FIFO, /dev/stdin) are said, and the old
// lists stay in use, under the old settings.  True when they changed.
bool take_list_settings(Server& s, const json& settings) {
  SessionSettings o = s.session.settings;
  if (const json* d = member(settings, "dictionary"); d != nullptr && d->is_string())
    o.dictionary = d->get<std::string>();
  if (const json* p = member(settings, "personalDictionary"); p != nullptr && p->is_string())
    o.personal_file = p->get<std::string>();
  if (const json* w = member(settings, "wordLists"); w != nullptr && w->is_array()) {
    o.word_lists.clear();
    for (const json& name : *w)
      if (name.is_string() && !name.get<std::string>().empty())
        o.word_lists.push_back(name.get<std::string>());
  }
  const SessionSettings& now = s.session.settings;
  bool changed = o.dictionary != now.dictionary || o.word_lists != now.word_lists ||
                 o.personal_file != now.personal_file;
  if (!changed) return false;
  if (ListTrouble t = open_session(s.session, o); any_trouble(t)) {
    if (t.error == kErrInterrupted) end_in_trouble("", t.error);
    show_message(1, t.message);
    return false;
  }
  return true;
}

}  // namespace

// The settings, from initializationOptions or didChangeConfiguration: an
// object of them, or one under "misfix".  A value that is no value of its
// setting is said and passed over.
void take_settings(Server& s, const json& given) {
  const json* inner = member(given, "misfix");
  const json& settings = inner != nullptr ? *inner : given;
  if (!settings.is_object()) return;
  if (const json* m = member(settings, "mode"); m != nullptr) {
    std::optional<markup::Mode> mode;
    if (m->is_string()) mode = markup::mode_named(m->get<std::string>());
    if (m->is_string() && m->get<std::string>() == "auto") {
      s.mode_set = false;
    } else if (!mode) {
      show_message(2, "unknown mode " + m->dump());
    } else {
      s.session.settings.markup = mode;
      s.mode_set = true;
    }
  }
  if (const json* n = member(settings, "suggestions"); n != nullptr) {
    if (n->is_number_integer() && n->get<long long>() >= 0 &&
        n->get<long long>() <= static_cast<long long>(kMostSuggestions)) {
      set_suggestion_count(s.session, n->get<std::size_t>());
    } else {
      show_message(2, "the number of suggestions is 0 to " + std::to_string(kMostSuggestions));
    }
  }
  if (const json* v = member(settings, "severity"); v != nullptr && !severity_value(*v, &s.severity))
    show_message(2, "unknown severity " + v->dump());
  take_list_settings(s, settings);
  s.diagnostic_tails.clear();  // the severity or the suggestions may have changed
  touch_every_document(s);
}

}  // namespace misfix::lsp
