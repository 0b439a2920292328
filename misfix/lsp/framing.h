// The language server's framing: each message is a header, lines
// "Name: value" ended by CR LF, an empty line, then a body of exactly
// Content-Length bytes (JSON, UTF-8).  Bytes come in pieces of any size;
// the reader keeps what it has until a whole message is there, and looks
// at each byte of a header once, however many pieces it comes in.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace misfix {

// The largest header taken, its empty line not counted: a client sends a
// line or two.  A longer one is a bad header; the bytes up to its end are
// passed over as they come, never kept.
constexpr std::size_t kLargestHeader = 4096;

// The largest body taken.  The server keeps about three times a document's
// size for it while it is open (its text, where its lines start, its
// misspellings) and needs about five times a message's size while it takes
// one in (the bytes read, the body, the parsed JSON, the text moved out of
// it), so this bounds what one message can make it hold to some hundreds of
// megabytes (bench/README.md).  A longer body is passed over, byte for
// byte, as it comes.
constexpr std::size_t kLargestBody = std::size_t(64) << 20;

struct FrameReader {
  std::string buffer;     // bytes not yet taken
  std::size_t start = 0;  // of the first byte not yet taken
  // Where the search for the end of the header at `start` goes on: the
  // bytes before it hold no end of a header.
  std::size_t searched = 0;
  // Where the body of the header at `start` begins, once the header's end
  // is found and its length read (`length`); 0 before.
  std::size_t body_at = 0;
  std::size_t length = 0;
  bool passing_header = false;  // a header too long, passed over to its end
  std::size_t passing_body = 0;  // bytes of a body too long still to pass over
};

enum class Frame {
  kMessage,    // a body taken
  kNeedMore,   // no whole message yet
  kBadHeader,  // a header with no usable Content-Length, or too long, passed over
  kTooLarge    // a header naming a body longer than kLargestBody: the body is passed over
};

// Bytes read, added to what the reader holds.
void add_bytes(FrameReader& r, std::string_view bytes);

// The next message's body, when a whole one is there.
Frame next_frame(FrameReader& r, std::string& body);

// A body framed for sending.
std::string framed(std::string_view body);

}  // namespace misfix
