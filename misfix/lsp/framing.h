// The language server's framing: each message is a header, lines
// "Name: value" ended by CR LF, an empty line, then a body of exactly
// Content-Length bytes (JSON, UTF-8).  Bytes come in pieces of any size;
// the reader keeps what it has until a whole message is there.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace misfix {

struct FrameReader {
  std::string buffer;     // bytes not yet taken
  std::size_t start = 0;  // of the first byte not yet taken
};

enum class Frame {
  kMessage,   // a body taken
  kNeedMore,  // no whole message yet
  kBadHeader  // a header with no usable Content-Length, passed over
};

// Bytes read, added to what the reader holds.
void add_bytes(FrameReader& r, std::string_view bytes);

// The next message's body, when a whole one is there.
Frame next_frame(FrameReader& r, std::string& body);

// A body framed for sending.
std::string framed(std::string_view body);

}  // namespace misfix
