// The server's loop: standard input read and cut into frames, each
// message queued, and dispatched by its method to the parts that handle it.
#include "misfix/lsp/server.h"

#include <string>
#include <utility>

#include "common/platform.h"
#include "common/runtime.h"
#include "misfix/engine/messages.h"
#include "misfix/lsp/checking.h"
#include "misfix/lsp/code_actions.h"
#include "misfix/lsp/framing.h"
#include "misfix/lsp/message.h"
#include "misfix/lsp/output.h"
#include "misfix/lsp/server_state.h"
#include "misfix/lsp/settings.h"
#include "misfix/lsp/text_sync.h"
#include "tool/messages.h"

namespace misfix {

using namespace telvarn;
using namespace misfix::lsp;

namespace {

// The deepest nesting of arrays and objects a message may have: the
// protocol's deepest is under ten levels, and a setting's value a few more.
constexpr int kDeepestNesting = 64;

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
  s.session.settings = session_settings(options);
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
