#include "misfix/lsp/output.h"

#include <cstdint>
#include <string_view>
#include <utility>
#include <vector>

#include "misfix/lsp/checking.h"
#include "tool/messages.h"
#include "unicode/utf8.h"

namespace misfix::lsp {

using namespace telvarn;

void send(const json& message) {
  print(framed(message.dump(-1, ' ', false, json::error_handler_t::replace)));
}

void respond(const json& id, json result) {
  send({{"jsonrpc", "2.0"}, {"id", id}, {"result", std::move(result)}});
}

void respond_error(const json& id, int code, const std::string& message) {
  send({{"jsonrpc", "2.0"}, {"id", id}, {"error", {{"code", code}, {"message", message}}}});
}

void notify(const char* method, json params) {
  send({{"jsonrpc", "2.0"}, {"method", method}, {"params", std::move(params)}});
}

// A message for the user: 1 an error, 2 a warning, 3 information.
void show_message(int type, const std::string& text) {
  notify("window/showMessage", {{"type", type}, {"message", "misfix: " + text}});
}

// A note for the client's log: what was wrong with a notification, which
// has no response to carry it.
void log_message(const std::string& text) {
  notify("window/logMessage", {{"type", 2}, {"message", "misfix: " + text}});
}

namespace {

// `s` as a JSON string: UTF-8 as it is, with a byte that is no part of
// valid UTF-8 as U+FFFD.
void append_json_string(std::string& out, std::string_view s) {
  static const char* hex = "0123456789abcdef";
  out += '"';
  for (std::size_t i = 0; i < s.size();) {
    unsigned char b = static_cast<unsigned char>(s[i]);
    if (b >= 0x80) {
      std::uint32_t cp = 0;
      std::size_t n = utf8_character(s.substr(i), &cp);
      if (n == 0) {
        out += "\ufffd";
        ++i;
      } else {
        out.append(s.substr(i, n));
        i += n;
      }
      continue;
    }
    if (b == '"' || b == '\\') {
      out += '\\';
      out += char(b);
    } else if (b < 0x20 || b == 0x7f) {
      out += "\\u00";
      out += hex[b >> 4];
      out += hex[b & 15];
    } else {
      out += char(b);
    }
    ++i;
  }
  out += '"';
}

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

}  // namespace

json range_json(const OpenDocument& d, const Finding& f, Units units) {
  std::string out;
  PositionWalk walk;
  append_range(out, d, f, units, walk);
  return json::parse(out);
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
  std::string message = "Unknown word \"" + word + "\"";
  for (std::size_t i = 0; i < suggestions.size(); ++i)
    message += (i == 0 ? "; suggestions: " : ", ") + suggestions[i];
  std::string out = ",\"severity\":" + std::to_string(s.severity) + ",\"source\":\"misfix\",\"message\":";
  append_json_string(out, message);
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

json diagnostic(Server& s, const OpenDocument& d, const Finding& f) {
  std::string out;
  PositionWalk walk;
  append_diagnostic(out, s, d, f, walk);
  return json::parse(out);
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
