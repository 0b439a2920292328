#include "misfix/lsp/server.h"

#include <algorithm>
#include <cstdint>
#include <deque>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "common/platform.h"
#include "common/runtime.h"
#include "markup/markup.h"
#include "misfix/engine/check.h"
#include "misfix/engine/document.h"
#include "misfix/engine/files.h"
#include "misfix/engine/messages.h"
#include "misfix/engine/personal.h"
#include "misfix/lsp/document.h"
#include "misfix/lsp/framing.h"
#include "misfix/suggest/suggest.h"
#include "tool/messages.h"
#include "unicode/case.h"
#include "unicode/utf8.h"
#include "unicode/words.h"

namespace misfix {

using namespace telvarn;
using json = nlohmann::json;

namespace {

// The protocol's error codes.
enum : int {
  kParseError = -32700,
  kInvalidRequest = -32600,
  kMethodNotFound = -32601,
  kInvalidParams = -32602,
  kServerNotInitialized = -32002,
  kRequestCancelled = -32800,
  kRequestFailed = -32803,
};

// The protocol's severities.
enum : int { kSeverityError = 1, kSeverityWarning, kSeverityInformation, kSeverityHint };

// The deepest nesting of arrays and objects a message may have: the
// protocol's deepest is under ten levels, and a setting's value a few more.
constexpr int kDeepestNesting = 64;

constexpr const char* kAddCommand = "misfix.addWord";
constexpr const char* kIgnoreCommand = "misfix.ignoreWord";

struct Server {
  Options options;  // the command line's, with the settings over it
  WordLists lists;
  Units units = Units::kUtf16;
  int severity = kSeverityInformation;
  bool mode_set = false;  // a setting names the mode, whatever the language
  bool initialized = false;
  bool shut_down = false;
  bool exiting = false;
  int exit_status = 1;
  std::map<std::string, OpenDocument> documents;
  // The suggestions of each word, in the dictionaries' case.
  std::unordered_map<std::string, std::vector<std::string>> suggested;
  // Each word's diagnostic as written out after its range, by the word as
  // the document writes it: a document repeats its misspellings, and is
  // published whole at every edit.
  std::unordered_map<std::string, std::string> diagnostic_tails;
  FrameReader reader;
  bool input_ended = false;
  std::deque<json> queue;       // messages taken, not yet handled
  std::set<std::string> cancelled;  // ids of queued requests, as JSON
};

// ---- sending -------------------------------------------------------------------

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

// ---- reading the JSON ------------------------------------------------------------

bool valid_id(const json& id) { return id.is_string() || id.is_number_integer(); }

const json* member(const json& j, const char* key) {
  if (!j.is_object()) return nullptr;
  auto at = j.find(key);
  return at == j.end() ? nullptr : &*at;
}

bool string_member(const json& j, const char* key, std::string* out) {
  const json* m = member(j, key);
  if (m == nullptr || !m->is_string()) return false;
  *out = m->get<std::string>();
  return true;
}

bool count_member(const json& j, const char* key, std::size_t* out) {
  const json* m = member(j, key);
  if (m == nullptr || !m->is_number_integer() || m->get<long long>() < 0) return false;
  *out = m->get<std::size_t>();
  return true;
}

bool position_value(const json& j, Position* p) {
  return count_member(j, "line", &p->line) && count_member(j, "character", &p->character);
}

bool range_value(const json& j, Position* start, Position* end) {
  const json* s = member(j, "start");
  const json* e = member(j, "end");
  return s != nullptr && e != nullptr && position_value(*s, start) && position_value(*e, end);
}

// The document a request or notification names, when it is open.
OpenDocument* named_document(Server& s, const json& params, std::string* uri) {
  const json* doc = member(params, "textDocument");
  if (doc == nullptr || !string_member(*doc, "uri", uri)) return nullptr;
  auto at = s.documents.find(*uri);
  return at == s.documents.end() ? nullptr : &at->second;
}

// ---- checking ----------------------------------------------------------------------

// The markup a document is checked in: the setting's, or its language's.
markup::Mode markup_of(const Server& s, const OpenDocument& d) {
  if (s.mode_set && s.options.markup) return *s.options.markup;
  return markup::mode_for_language_id(d.language);
}

// The parts of a document that edits touched or changed the reading of,
// checked again.  The markup filter reads the whole text, as a fresh check
// would, so that a paragraph is never read out of its context (inside a
// fence, a comment or math that begins above it); only the words of the
// parts to check are looked up.
void check_touched(Server& s, OpenDocument& d) {
  if (!d.dirty) return;
  std::vector<markup::Range> prose = markup::prose_ranges(d.text, markup_of(s, d));
  std::string masked = markup::mask_skipped(d.text, prose);
  std::size_t end = text_end(masked);
  const std::string* further = s.lists.further_in_use ? &s.lists.further : nullptr;
  for (const markup::Range& part : parts_to_check(d, prose, end)) {
    std::size_t to = std::min(part.end, end);
    std::size_t from = std::min(part.begin, to);
    Misspellings m;
    find_misspellings(masked.substr(from, to - from), s.lists.dictionary, further, m);
    std::vector<Finding> found;
    found.reserve(m.occurrences.size());
    for (const Occurrence& occ : m.occurrences) {
      Finding f;
      f.offset = from + occ.offset;
      f.length = occ.length;
      f.checked = m.words[occ.word];
      found.push_back(std::move(f));
    }
    replace_findings(d, part.begin, part.end, std::move(found));
  }
  record_check(d, std::move(prose), end);
}

// The suggestions of every word of `d` not yet asked, worked out together.
void suggest_for(Server& s, const OpenDocument& d) {
  std::vector<std::string> wanted;
  std::set<std::string> seen;
  for (const Finding& f : d.findings)
    if (!s.suggested.count(f.checked) && seen.insert(f.checked).second) wanted.push_back(f.checked);
  if (wanted.empty()) return;
  std::vector<Suggestions> lists(wanted.size());
  if (s.options.suggestions > 0) {
    DocumentCheck c;
    c.options = s.options;
    c.lists = &s.lists;
    build_lexicon(c);
    lists = suggest_all(s.lists.lexicon, wanted, s.options.suggestions);
  }
  for (std::size_t i = 0; i < wanted.size(); ++i)
    s.suggested[wanted[i]] = std::vector<std::string>(lists[i].begin(), lists[i].end());
}

std::vector<std::string> suggestions_of(const Server& s, const OpenDocument& d, const Finding& f) {
  std::vector<std::string> out;
  auto at = s.suggested.find(f.checked);
  if (at == s.suggested.end()) return out;
  std::string_view word = std::string_view(d.text).substr(f.offset, f.length);
  for (const std::string& w : at->second) out.push_back(with_case_of(word, w));
  return out;
}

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

json range_json(const OpenDocument& d, const Finding& f, Units units) {
  std::string out;
  PositionWalk walk;
  append_range(out, d, f, units, walk);
  return json::parse(out);
}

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

// Every document to be checked whole again: the word lists changed.
void touch_every_document(Server& s) {
  for (auto& [uri, d] : s.documents) {
    d.dirty = true;
    d.dirty_begin = 0;
    d.dirty_end = d.text.size();
  }
}

// The word lists read as the command line names them, before the server
// starts: without them it has nothing to check against.
void read_first_lists(Server& s) {
  if (ListTrouble t = read_word_lists(s.options, s.lists); any_trouble(t))
    end_in_trouble(t.message, t.error);
}

// ---- settings -----------------------------------------------------------------------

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
  Options o = s.options;
  if (const json* d = member(settings, "dictionary"); d != nullptr && d->is_string()) {
    o.dictionary = d->get<std::string>();
    o.dictionary_given = !o.dictionary.empty();
  }
  if (const json* p = member(settings, "personalDictionary"); p != nullptr && p->is_string())
    o.personal_file = p->get<std::string>();
  if (const json* w = member(settings, "wordLists"); w != nullptr && w->is_array()) {
    o.personal.clear();
    for (const json& name : *w)
      if (name.is_string() && !name.get<std::string>().empty())
        o.personal.push_back(name.get<std::string>());
  }
  bool changed = o.dictionary != s.options.dictionary || o.personal != s.options.personal ||
                 o.personal_file != s.options.personal_file;
  if (!changed) return false;
  WordLists lists;
  if (ListTrouble t = read_word_lists(o, lists); any_trouble(t)) {
    if (t.error == kErrInterrupted) end_in_trouble("", t.error);
    show_message(1, t.message);
    return false;
  }
  s.options = o;
  s.lists = std::move(lists);
  s.suggested.clear();
  return true;
}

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
      s.options.markup = mode;
      s.mode_set = true;
    }
  }
  if (const json* n = member(settings, "suggestions"); n != nullptr) {
    if (n->is_number_integer() && n->get<long long>() >= 0 &&
        n->get<long long>() <= static_cast<long long>(kMostSuggestions)) {
      s.options.suggestions = n->get<std::size_t>();
      s.suggested.clear();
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

// ---- the methods ----------------------------------------------------------------------

// The positions' units: UTF-8 bytes when the client offers them (they
// cost no count), else code points (UTF-32) when offered, else UTF-16
// units, which every client takes.
Units offered_units(const json& params) {
  const json* caps = member(params, "capabilities");
  const json* general = caps ? member(*caps, "general") : nullptr;
  const json* encodings = general ? member(*general, "positionEncodings") : nullptr;
  bool utf32 = false;
  if (encodings != nullptr && encodings->is_array()) {
    for (const json& e : *encodings) {
      if (e == "utf-8") return Units::kUtf8;
      if (e == "utf-32") utf32 = true;
    }
  }
  return utf32 ? Units::kCharacters : Units::kUtf16;
}

const char* encoding_name(Units units) {
  switch (units) {
    case Units::kUtf8: return "utf-8";
    case Units::kCharacters: return "utf-32";
    case Units::kUtf16: break;
  }
  return "utf-16";
}

// The answer to initialize, which no setting changes: the settings are
// taken after it is sent, so that a list slow to read never holds it back.
json initialize(Server& s, const json& params) {
  s.units = offered_units(params);
  s.initialized = true;
  return {{"capabilities",
           {{"positionEncoding", encoding_name(s.units)},
            {"textDocumentSync",
             {{"openClose", true}, {"change", 2}, {"save", {{"includeText", false}}}}},
            {"codeActionProvider", {{"codeActionKinds", {"quickfix"}}}},
            {"executeCommandProvider", {{"commands", {kAddCommand, kIgnoreCommand}}}}}},
          {"serverInfo", {{"name", "misfix"}, {"version", TELVARN_VERSION}}}};
}

// A string member moved out of a message that is not looked at again: a
// document's text is the bulk of its message, and is kept once.
bool take_string_member(json& j, const char* key, std::string* out) {
  if (!j.is_object()) return false;
  auto at = j.find(key);
  if (at == j.end() || !at->is_string()) return false;
  *out = std::move(at->get_ref<std::string&>());
  return true;
}

void did_open(Server& s, json& params) {
  json* doc = params.is_object() && params.contains("textDocument") ? &params["textDocument"] : nullptr;
  OpenDocument d;
  std::string text;
  if (doc == nullptr || !string_member(*doc, "uri", &d.uri) || !take_string_member(*doc, "text", &text))
    return log_message("textDocument/didOpen: no textDocument with a uri and a text");
  string_member(*doc, "languageId", &d.language);
  if (const json* v = member(*doc, "version"); v != nullptr && v->is_number_integer())
    d.version = v->get<long long>();
  replace_text(d, std::move(text));
  std::string uri = d.uri;
  s.documents[uri] = std::move(d);
}

// One change of a didChange: a range and its new text, or a whole text.
bool apply_change(Server& s, OpenDocument& d, json& change) {
  std::string text;
  if (!take_string_member(change, "text", &text)) return false;
  const json* range = member(change, "range");
  if (range == nullptr) {
    replace_text(d, std::move(text));
    return true;
  }
  Position a, b;
  if (!range_value(*range, &a, &b)) return false;
  std::size_t begin = byte_at(d, a, s.units);
  std::size_t end = byte_at(d, b, s.units);
  if (end < begin) std::swap(begin, end);
  edit_text(d, begin, end, text);
  return true;
}

void did_change(Server& s, json& params) {
  std::string uri;
  OpenDocument* d = named_document(s, params, &uri);
  if (d == nullptr) return log_message("textDocument/didChange: no open document " + uri);
  json* changes = params.contains("contentChanges") ? &params["contentChanges"] : nullptr;
  if (changes == nullptr || !changes->is_array())
    return log_message("textDocument/didChange: no contentChanges");
  if (const json* v = member(params["textDocument"], "version"); v && v->is_number_integer())
    d->version = v->get<long long>();
  for (json& change : *changes)
    if (!apply_change(s, *d, change))
      log_message("textDocument/didChange: a change with no text or a bad range");
}

void did_close(Server& s, const json& params) {
  std::string uri;
  OpenDocument* d = named_document(s, params, &uri);
  if (d == nullptr) return log_message("textDocument/didClose: no open document " + uri);
  s.documents.erase(uri);
  notify("textDocument/publishDiagnostics", {{"uri", uri}, {"diagnostics", json::array()}});
}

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
  check_touched(s, d);
  suggest_for(s, d);
  std::size_t begin = byte_at(d, a, s.units);
  std::size_t end = byte_at(d, b, s.units);
  if (end < begin) std::swap(begin, end);
  json actions = json::array();
  for (const Finding& f : d.findings) {
    if (f.offset > end || f.offset + f.length < begin) continue;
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

// misfix.addWord and misfix.ignoreWord: the word taken as right from now
// on, every open document checked again; the add also writes it to the
// personal dictionary.
void execute_command(Server& s, const json& id, const json& params) {
  std::string command;
  const json* args = member(params, "arguments");
  if (!string_member(params, "command", &command) || args == nullptr || !args->is_array() ||
      args->empty() || !(*args)[0].is_string() || (*args)[0].get<std::string>().empty())
    return respond_error(id, kInvalidParams, "a command and a word are wanted");
  if (command != kAddCommand && command != kIgnoreCommand)
    return respond_error(id, kInvalidParams, "unknown command " + command);
  const std::string& given = (*args)[0].get_ref<const std::string&>();
  std::string word = folded(given);
  if (command == kAddCommand) {
    if (s.options.no_personal || s.lists.personal_path.empty())
      return respond_error(id, kInvalidRequest, "there is no personal dictionary to add to");
    if (std::string why = word_refused(given); !why.empty())
      return respond_error(id, kInvalidParams, why);
    // A dictionary that cannot be written fails the request, not the server.
    Addition a = add_to_personal({s.lists.personal_path, s.lists.personal_private}, {word});
    if (!a.trouble.empty())
      return respond_error(id, a.word_refused ? kInvalidParams : kRequestFailed, a.trouble);
  }
  learn_words(s.lists, {word});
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

// A request, by its method, once the server is initialized.
void handle_request(Server& s, const std::string& method, const json& id, const json& params) {
  if (method == "shutdown") {
    s.shut_down = true;
    respond(id, nullptr);
  } else if (method == "textDocument/codeAction") {
    code_action_request(s, id, params);
  } else if (method == "workspace/executeCommand") {
    execute_command(s, id, params);
  } else {
    respond_error(id, kMethodNotFound, "unknown method " + method);
  }
}

void handle_notification(Server& s, const std::string& method, json& params) {
  if (method == "textDocument/didOpen") did_open(s, params);
  else if (method == "textDocument/didChange") did_change(s, params);
  else if (method == "textDocument/didClose") did_close(s, params);
  else if (method == "workspace/didChangeConfiguration") {
    if (const json* settings = member(params, "settings")) take_settings(s, *settings);
  }
  // initialized, didSave and the rest need nothing.
}

// One message, under the protocol's order: initialize first, nothing but
// exit after shutdown.
void handle(Server& s, json& m) {
  const json* method = member(m, "method");
  const json* id = member(m, "id");
  if (method == nullptr && id != nullptr && (member(m, "result") || member(m, "error")))
    return;  // a response: the server asks nothing, so none is awaited
  if (method == nullptr || !method->is_string() || (id != nullptr && !valid_id(*id)))
    return respond_error(id != nullptr && valid_id(*id) ? *id : json(nullptr), kInvalidRequest,
                         "not a request or a notification");
  std::string name = method->get<std::string>();
  json no_params = json::object();
  json& params = m.is_object() && m.contains("params") ? m["params"] : no_params;
  if (name == "exit") {
    s.exiting = true;
    s.exit_status = s.shut_down ? 0 : 1;
    return;
  }
  if (id == nullptr) {
    if (s.initialized && !s.shut_down) handle_notification(s, name, params);
    return;  // before initialize, and after shutdown, notifications are dropped
  }
  std::string key = id->dump();
  if (s.cancelled.erase(key)) return respond_error(*id, kRequestCancelled, "cancelled");
  if (name == "initialize") {
    if (s.initialized) return respond_error(*id, kInvalidRequest, "already initialized");
    respond(*id, initialize(s, params));
    flush_standard_output();
    if (const json* o = member(params, "initializationOptions")) take_settings(s, *o);
    return;
  }
  if (!s.initialized) return respond_error(*id, kServerNotInitialized, "not initialized");
  if (s.shut_down) return respond_error(*id, kInvalidRequest, "shut down");
  handle_request(s, name, *id, params);
}

// ---- the input ----------------------------------------------------------------------

// A $/cancelRequest marks the request it names, when that one is still
// waiting in the queue; any other message joins the queue.
void take_message(Server& s, json m) {
  const json* method = member(m, "method");
  if (method != nullptr && method->is_string() && method->get<std::string>() == "$/cancelRequest") {
    const json* p = member(m, "params");
    const json* id = p ? member(*p, "id") : nullptr;
    if (id == nullptr) return;
    for (const json& queued : s.queue) {
      const json* qid = member(queued, "id");
      if (qid != nullptr && *qid == *id && member(queued, "method")) s.cancelled.insert(id->dump());
    }
    return;
  }
  s.queue.push_back(std::move(m));
}

// A message, parsed with every array or object nested deeper than
// kDeepestNesting left out, and `too_deep` set: what is kept may be
// copied, compared and written out, which all go down the nesting one call
// a level.  The parser itself keeps its levels in a list, not the stack.
json parsed_message(const std::string& body, bool* too_deep) {
  *too_deep = false;
  json::parser_callback_t keep_shallow = [too_deep](int depth, json::parse_event_t event, json&) {
    bool opens = event == json::parse_event_t::object_start || event == json::parse_event_t::array_start;
    if (opens && depth >= kDeepestNesting) {
      *too_deep = true;
      return false;
    }
    return true;
  };
  return json::parse(body, keep_shallow, false);
}

// A message nested too deep is refused as a whole: a request gets
// InvalidParams, a notification a note in the client's log.
void refuse_deep_message(const json& m) {
  const json* id = member(m, "id");
  std::string why = "the message nests deeper than " + std::to_string(kDeepestNesting) + " levels";
  if (id != nullptr && valid_id(*id)) respond_error(*id, kInvalidParams, why);
  else if (id != nullptr || !m.is_object()) respond_error(nullptr, kInvalidRequest, why);
  else log_message(why);
}

void take_frames(Server& s) {
  std::string body;
  for (;;) {
    Frame f = next_frame(s.reader, body);
    if (f == Frame::kNeedMore) break;
    if (f == Frame::kBadHeader) {
      respond_error(nullptr, kParseError, "a header with no Content-Length, or too long");
      continue;
    }
    if (f == Frame::kTooLarge) {
      respond_error(nullptr, kInvalidRequest,
                    "a message longer than " + std::to_string(kLargestBody >> 20) + " MiB");
      continue;
    }
    bool too_deep = false;
    json m = parsed_message(body, &too_deep);
    if (m.is_discarded()) respond_error(nullptr, kParseError, "the message is no JSON");
    else if (too_deep) refuse_deep_message(m);
    else take_message(s, std::move(m));
  }
  // A large message's bytes are not held on to once it is taken.
  if (body.capacity() > kLargestHeader) std::string().swap(body);
}

// What standard input holds: everything there now, or, with `wait`, at
// least what comes next.
void read_input(Server& s, bool wait) {
  for (;;) {
    bool ready = true;
    if (!wait) {
      if (int e = plat_wait_for_input(kStdInHandle, 0, &ready)) end_in_trouble("", e);
      if (!ready) return;
    }
    char chunk[1 << 16];
    std::size_t got = 0;
    int e = plat_read(kStdInHandle, chunk, sizeof chunk, &got);
    if (e == kErrInterrupted) end_in_trouble("", e);
    if (e != 0) end_in_trouble(failure_text("standard input", e), e);
    if (got == 0) {
      s.input_ended = true;
      return;
    }
    add_bytes(s.reader, std::string_view(chunk, got));
    take_frames(s);
    wait = false;
  }
}

}  // namespace

int run_language_server(const Options& options) {
  Server s;
  s.options = options;
  s.mode_set = options.markup.has_value();  // --mode, over every document's language
  read_first_lists(s);
  for (;;) {
    if (!s.input_ended) read_input(s, false);
    if (s.queue.empty()) {
      publish_touched(s);
      flush_standard_output();
      // The client gone: as an exit would end it.
      if (s.input_ended) return s.shut_down ? 0 : 1;
      read_input(s, true);
      continue;
    }
    json m = std::move(s.queue.front());
    s.queue.pop_front();
    // A request answers for the state the edits before it left, so what
    // they touched is checked and published first.
    if (member(m, "id") != nullptr && member(m, "method") != nullptr) {
      publish_touched(s);
      flush_standard_output();
    }
    try {
      handle(s, m);
    } catch (const json::exception& e) {
      // Only a value of an unexpected type gets here; the message is refused.
      const json* id = member(m, "id");
      if (id != nullptr && valid_id(*id)) respond_error(*id, kInvalidParams, e.what());
    }
    // What is answered goes out now, before any further work that may
    // take long or wait.
    flush_standard_output();
    if (s.exiting) return s.exit_status;
  }
}

}  // namespace misfix
