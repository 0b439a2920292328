// What the server reads out of a message: a member, taken only when it has
// the type that the protocol gives it.
#pragma once

#include <cstddef>
#include <string>

#include "misfix/lsp/document.h"
#include "misfix/lsp/server_state.h"

namespace misfix::lsp {

bool valid_id(const json& id);
const json* member(const json& j, const char* key);  // none when `j` has no `key`
bool string_member(const json& j, const char* key, std::string* out);
bool count_member(const json& j, const char* key, std::size_t* out);
bool position_value(const json& j, Position* p);
bool range_value(const json& j, Position* start, Position* end);
OpenDocument* named_document(Server& s, const json& params, std::string* uri);
bool take_string_member(json& j, const char* key, std::string* out);

}  // namespace misfix::lsp
