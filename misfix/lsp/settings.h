// The server's settings: the mode, the suggestions, the severity and the
// word lists.
#pragma once

#include "misfix/lsp/server_state.h"

namespace misfix::lsp {

void take_settings(Server& s, const json& given);

}  // namespace misfix::lsp
