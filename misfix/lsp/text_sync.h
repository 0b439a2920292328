// The documents that the client opens, changes and closes.
#pragma once

#include "misfix/lsp/server_state.h"

namespace misfix::lsp {

void did_open(Server& s, json& params);
void did_change(Server& s, json& params);
void did_close(Server& s, const json& params);

}  // namespace misfix::lsp
