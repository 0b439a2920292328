#include "misfix/lsp/message.h"

#include <utility>

namespace misfix::lsp {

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

// A string member moved out of a message that is not looked at again: a
// document's text is the bulk of its message, and is kept once.
bool take_string_member(json& j, const char* key, std::string* out) {
  if (!j.is_object()) return false;
  auto at = j.find(key);
  if (at == j.end() || !at->is_string()) return false;
  *out = std::move(at->get_ref<std::string&>());
  return true;
}

}  // namespace misfix::lsp
