#include "misfix/lsp/output.h"

#include <utility>
#include <vector>

#include "misfix/engine/json_text.h"
#include "misfix/lsp/checking.h"
#include "tool/messages.h"

namespace misfix::lsp {

using namespace telvarn;

void send(const json& message) {
  print(framed(message.dump(-1, ' ', false, json::error_handler_t::replace)));
}

void respond(const json& id, json result) {
  send({{"jsonrpc", "2.0"}, {"id", id}, {"result", std::move(result)}});
}

void respond_error(const json& id, int code, const std::string& message) {
  send({{"jsonrpc", "2.0"}, {"id", id}, {"error", {{"code", code}, {"message", valid_utf8(message)}}}});
}

void notify(const char* method, json params) {
  send({{"jsonrpc", "2.0"}, {"method", method}, {"params", std::move(params)}});
}

// A message for the user: 1 an error, 2 a warning, 3 information.  The
// messages may name a path, of any bytes: they reach the JSON library made
// valid UTF-8 by the rule of json_text.h, as --json writes them.
void show_message(int type, const std::string& text) {
  notify("window/showMessage", {{"type", type}, {"message", valid_utf8("misfix: " + text)}});
}

// A note for the client's log: what was wrong with a notification, which
// has no response to carry it.
void log_message(const std::string& text) {
  notify("window/logMessage", {{"type", 2}, {"message", valid_utf8("misfix: " + text)}});
}

namespace {

void append_position(std::string& out, Position p) {
  out += "{\"line\":" + std::to_string(p.line) + ",\"character\":" + std::to_string(p.character) + "}";
}

// The range of a finding; `walk` carries the count along a line from one
// finding to the next, the findings being in text order.
void append_range(std::string& out, const OpenDocument& d, const Finding& f, Units units,
                  PositionWalk& walk) {
  out += "{\"start\":";
  append_position(out, position_of(d, f.offset, units, walk));
  out += ",\"end\":";
  append_position(out, position_of(d, f.offset + f.length, units, walk));
  out += "}";
}

json position_json(Position p) { return {{"line", p.line}, {"character", p.character}}; }

// What a diagnostic's message says: the word, and its best suggestions.
std::string diagnostic_message(const std::string& word, const std::vector<std::string>& suggestions) {
  std::string message = "Unknown word \"" + word + "\"";
  for (std::size_t i = 0; i < suggestions.size(); ++i)
    message += (i == 0 ? "; suggestions: " : ", ") + suggestions[i];
  return message;
}

}  // namespace

json range_json(const OpenDocument& d, const Finding& f, Units units) {
  PositionWalk walk;
  json start = position_json(position_of(d, f.offset, units, walk));
  return {{"start", std::move(start)},
          {"end", position_json(position_of(d, f.offset + f.length, units, walk))}};
}

namespace {

// What a diagnostic says after its range: the severity, the source, the
// message naming the word and its best suggestions, and, as data, the
// word and its suggestions.
const std::string& diagnostic_tail(Server& s, const OpenDocument& d, const Finding& f) {
  std::string word = d.text.substr(f.offset, f.length);
  auto at = s.diagnostic_tails.find(word);
  if (at != s.diagnostic_tails.end()) return at->second;
  std::vector<std::string> suggestions = suggestions_of(s, d, f);
  std::string out = ",\"severity\":" + std::to_string(s.severity) + ",\"source\":\"misfix\",\"message\":";
  append_json_string(out, diagnostic_message(word, suggestions));
  out += ",\"data\":{\"word\":";
  append_json_string(out, word);
  out += ",\"suggestions\":[";
  for (std::size_t i = 0; i < suggestions.size(); ++i) {
    if (i > 0) out += ",";
    append_json_string(out, suggestions[i]);
  }
  out += "]}}";
  return s.diagnostic_tails.emplace(std::move(word), std::move(out)).first->second;
}

void append_diagnostic(std::string& out, Server& s, const OpenDocument& d, const Finding& f,
                       PositionWalk& walk) {
  out += "{\"range\":";
  append_range(out, d, f, s.units, walk);
  out += diagnostic_tail(s, d, f);
}

}  // namespace

// The same diagnostic as the publication writes, built as a value for the
// code actions that carry it.
json diagnostic(const Server& s, const OpenDocument& d, const Finding& f) {
  std::string word = d.text.substr(f.offset, f.length);
  std::vector<std::string> suggestions = suggestions_of(s, d, f);
  json message = diagnostic_message(word, suggestions);
  json data = {{"word", std::move(word)}, {"suggestions", std::move(suggestions)}};
  return {{"range", range_json(d, f, s.units)},
          {"severity", s.severity},
          {"source", "misfix"},
          {"message", std::move(message)},
          {"data", std::move(data)}};
}

// The document's diagnostics, written out directly: a document of many
// misspellings is published whole at every edit.
void publish(Server& s, OpenDocument& d) {
  check_touched(s, d);
  suggest_for(s, d);
  std::string out = "{\"jsonrpc\":\"2.0\",\"method\":\"textDocument/publishDiagnostics\",\"params\":{\"uri\":";
  append_json_string(out, d.uri);
  out += ",\"version\":" + std::to_string(d.version) + ",\"diagnostics\":[";
  PositionWalk walk;
  for (std::size_t i = 0; i < d.findings.size(); ++i) {
    if (i > 0) out += ",";
    append_diagnostic(out, s, d, d.findings[i], walk);
  }
  out += "]}}";
  // The header apart, so that a publication of many diagnostics is not
  // copied once more to be framed.
  print("Content-Length: " + std::to_string(out.size()) + "\r\n\r\n");
  print(out);
}

// Every document that edits touched, checked and published.
void publish_touched(Server& s) {
  for (auto& [uri, d] : s.documents)
    if (d.dirty) publish(s, d);
}

}  // namespace misfix::lsp
