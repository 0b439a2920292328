// Messages of the language server's protocol in their frames, for the tests
// that talk to `misfix --lsp` over its standard input and output.
#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "misfix/lsp/framing.h"

namespace harness {

// `messages`, each in its frame, one after another, as a client writes them.
inline std::string frames(const std::vector<nlohmann::json>& messages) {
  std::string out;
  for (const nlohmann::json& m : messages) out += misfix::framed(m.dump());
  return out;
}

// The whole messages among `out`, the bytes read so far; a frame cut short
// at the end is left out.
inline std::vector<nlohmann::json> whole_frames(const std::string& out) {
  misfix::FrameReader r;
  misfix::add_bytes(r, out);
  std::vector<nlohmann::json> messages;
  std::string body;
  while (misfix::next_frame(r, body) == misfix::Frame::kMessage)
    messages.push_back(nlohmann::json::parse(body));
  return messages;
}

}  // namespace harness
