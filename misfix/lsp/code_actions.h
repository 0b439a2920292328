// The code actions offered for a misspelling, and the commands that they
// run: add the word to the personal dictionary, or ignore it.
#pragma once

#include "misfix/lsp/server_state.h"

namespace misfix::lsp {

void code_action_request(Server& s, const json& id, const json& params);
void execute_command(Server& s, const json& id, const json& params);

}  // namespace misfix::lsp
