// The open documents checked against the word lists: the parts that edits
// touched, and the suggestions of the words found there.
#pragma once

#include <string>
#include <vector>

#include "misfix/lsp/document.h"
#include "misfix/lsp/server_state.h"

namespace misfix::lsp {

void check_touched(Server& s, OpenDocument& d);
void suggest_for(Server& s, const OpenDocument& d);
// A finding's suggestions, in the case that the document writes it in.
std::vector<std::string> suggestions_of(const Server& s, const OpenDocument& d, const Finding& f);
void touch_every_document(Server& s);
void read_first_lists(Server& s);

}  // namespace misfix::lsp
