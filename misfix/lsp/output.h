// What the server writes: its messages, each framed, and the diagnostics
// of a document, written out directly.
#pragma once

#include <string>

#include "misfix/lsp/document.h"
#include "misfix/lsp/server_state.h"

namespace misfix::lsp {

void send(const json& message);
void respond(const json& id, json result);
void respond_error(const json& id, int code, const std::string& message);
void notify(const char* method, json params);
void show_message(int type, const std::string& text);
void log_message(const std::string& text);

// A finding's range, and its diagnostic, as a publication says them.
json range_json(const OpenDocument& d, const Finding& f, Units units);
json diagnostic(const Server& s, const OpenDocument& d, const Finding& f);

// A document's diagnostics, once what edits touched is checked again.
void publish(Server& s, OpenDocument& d);
void publish_touched(Server& s);

}  // namespace misfix::lsp
