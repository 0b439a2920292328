// The language server's state, and the protocol's numbers that its parts
// share: what one run of misfix --lsp holds from one message to the next.
#pragma once

#include <deque>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "misfix/engine/session.h"
#include "misfix/lsp/document.h"
#include "misfix/lsp/framing.h"
#include "unicode/positions.h"

namespace misfix::lsp {

using json = nlohmann::json;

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

inline constexpr const char* kAddCommand = "misfix.addWord";
inline constexpr const char* kIgnoreCommand = "misfix.ignoreWord";

struct Server {
  // The spelling session: its settings the command line's, with the
  // server's settings over them; its suggestions kept for every document.
  Session session;
  Units units = Units::kUtf16;
  int severity = kSeverityInformation;
  bool mode_set = false;  // a setting names the mode, whatever the language
  bool initialized = false;
  bool shut_down = false;
  bool exiting = false;
  int exit_status = 1;
  std::map<std::string, OpenDocument> documents;
  // Each word's diagnostic as written out after its range, by the word as
  // the document writes it: a document repeats its misspellings, and is
  // published whole at every edit.
  std::unordered_map<std::string, std::string> diagnostic_tails;
  FrameReader reader;
  bool input_ended = false;
  std::deque<json> queue;       // messages taken, not yet handled
  std::set<std::string> cancelled;  // ids of queued requests, as JSON
};

}  // namespace misfix::lsp
