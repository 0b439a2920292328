/*
 * Keeps the server's map of open documents in step with the client's messages. Opening builds a
 * document aside and stores it under its uri; a change looks that entry up and edits it in place;
 * closing erases it. A message that fails its checks is logged and leaves the map as it was.
 */
#include "misfix/lsp/text_sync.h"

#include <string>
#include <utility>

#include "misfix/lsp/document.h"
#include "misfix/lsp/message.h"
#include "misfix/lsp/output.h"

namespace misfix::lsp {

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
  // Copied first, because the move below would empty the key; a uri already open has its document
  // replaced.
  std::string uri = d.uri;
  s.documents[uri] = std::move(d);
}

namespace {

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
  // A reversed range is put in order: bytes 9 to 4 become 4 to 9.
  if (end < begin) std::swap(begin, end);
  edit_text(d, begin, end, text);
  return true;
}

}  // namespace

void did_change(Server& s, json& params) {
  std::string uri;
  OpenDocument* d = named_document(s, params, &uri);
  if (d == nullptr) return log_message("textDocument/didChange: no open document " + uri);
  json* changes = params.contains("contentChanges") ? &params["contentChanges"] : nullptr;
  if (changes == nullptr || !changes->is_array())
    return log_message("textDocument/didChange: no contentChanges");
  if (const json* v = member(params["textDocument"], "version"); v && v->is_number_integer())
    d->version = v->get<long long>();
  // Order matters: each range is resolved against the text left by the changes before it. A bad
  // change is skipped and the later ones still apply.
  for (json& change : *changes)
    if (!apply_change(s, *d, change))
      log_message("textDocument/didChange: a change with no text or a bad range");
}

void did_close(Server& s, const json& params) {
  std::string uri;
  OpenDocument* d = named_document(s, params, &uri);
  if (d == nullptr) return log_message("textDocument/didClose: no open document " + uri);
  s.documents.erase(uri);
  // The empty array clears the diagnostics the client still shows; d is dangling by now, so only
  // uri is used.
  notify("textDocument/publishDiagnostics", {{"uri", uri}, {"diagnostics", json::array()}});
}

}  // namespace misfix::lsp
