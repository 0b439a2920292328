/*
 * Answers an editor's request for quick fixes at a range, and runs the commands that some of those
 * fixes carry. A request brings the document's findings and suggestions up to date, then turns
 * each finding in the range into edits and two commands. A command comes back as a request of its
 * own with just the word, changes the session's words and marks the open documents for checking
 * again.
 */
#include "misfix/lsp/code_actions.h"

#include <string>
#include <utility>
#include <vector>

#include "misfix/engine/session.h"
#include "misfix/engine/personal.h"
#include "misfix/lsp/checking.h"
#include "misfix/lsp/message.h"
#include "misfix/lsp/output.h"
#include "unicode/words.h"

namespace misfix::lsp {

namespace {

json command_action(const std::string& title, const char* command, const std::string& word,
                    const json& diag) {
  return {{"title", title},
          {"kind", "quickfix"},
          {"diagnostics", {diag}},
          {"command", {{"title", title}, {"command", command}, {"arguments", {word}}}}};
}

// The actions for the misspellings that the range touches: a replacement
// by each suggestion, the first preferred, then the add and the ignore.
json code_actions(Server& s, OpenDocument& d, Position a, Position b) {
  // Findings come first: edits drop the ones they touch, and suggest_for looks up only the words
  // found in d.findings.
  check_touched(s, d);
  suggest_for(s, d);
  std::size_t begin = byte_at(d, a, s.units);
  std::size_t end = byte_at(d, b, s.units);
  // A range given backwards is taken as the same range forwards.
  if (end < begin) std::swap(begin, end);
  json actions = json::array();
  for (const Finding& f : d.findings) {
    // Both ends count as touching, so a bare cursor beside a word is enough: for a word at offset
    // 10 of length 4, a cursor at 10 or 14 gets its actions, one at 9 or 15 does not.
    if (f.offset > end || f.offset + f.length < begin) continue;
    // The word as the document spells it goes into the titles and the command's argument;
    // execute_command folds it.
    std::string word = d.text.substr(f.offset, f.length);
    json diag = diagnostic(s, d, f);
    json range = range_json(d, f, s.units);
    std::vector<std::string> suggestions = suggestions_of(s, d, f);
    for (std::size_t i = 0; i < suggestions.size(); ++i) {
      json edit = {{"changes", {{d.uri, {{{"range", range}, {"newText", suggestions[i]}}}}}}};
      actions.push_back({{"title", "Replace with " + suggestions[i]},
                         {"kind", "quickfix"},
                         {"diagnostics", {diag}},
                         {"isPreferred", i == 0},
                         {"edit", std::move(edit)}});
    }
    actions.push_back(command_action("Add " + word + " to the personal dictionary", kAddCommand,
                                     word, diag));
    actions.push_back(command_action("Ignore " + word + " in this session", kIgnoreCommand,
                                     word, diag));
  }
  return actions;
}

}  // namespace

// misfix.addWord and misfix.ignoreWord: the word taken as right from now
// on, every open document checked again; the add also writes it to the
// personal dictionary.
void execute_command(Server& s, const json& id, const json& params) {
  std::string command;
  const json* args = member(params, "arguments");
  // The order matters: the array is known to hold something before its first element is looked at.
  if (!string_member(params, "command", &command) || args == nullptr || !args->is_array() ||
      args->empty() || !(*args)[0].is_string() || (*args)[0].get<std::string>().empty())
    return respond_error(id, kInvalidParams, "a command and a word are wanted");
  if (command != kAddCommand && command != kIgnoreCommand)
    return respond_error(id, kInvalidParams, "unknown command " + command);
  const std::string& given = (*args)[0].get_ref<const std::string&>();
  std::string word = folded(given);
  if (command == kAddCommand) {
    if (!has_personal(s.session))
      return respond_error(id, kInvalidRequest, "there is no personal dictionary to add to");
    if (std::string why = word_refused(given); !why.empty())
      return respond_error(id, kInvalidParams, why);
    // A dictionary that cannot be written fails the request, not the server.
    Addition a = add_to_personal(s.session, {word});
    if (!a.trouble.empty())
      return respond_error(id, a.word_refused ? kInvalidParams : kRequestFailed, a.trouble);
  } else {
    ignore(s.session, {word});
  }
  // Reached only when the word was taken; each error above returns with the documents unmarked.
  // This only marks them: the findings stay until check_touched next runs.
  touch_every_document(s);
  respond(id, nullptr);
}

void code_action_request(Server& s, const json& id, const json& params) {
  std::string uri;
  OpenDocument* d = named_document(s, params, &uri);
  Position a, b;
  const json* range = member(params, "range");
  if (d == nullptr || range == nullptr || !range_value(*range, &a, &b))
    return respond_error(id, kInvalidParams, "no open document and range: " + uri);
  respond(id, code_actions(s, *d, a, b));
}

}  // namespace misfix::lsp
