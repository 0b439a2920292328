#include "misfix/lsp/framing.h"

#include "common/ascii.h"

namespace misfix {

namespace {

// The largest body taken: a larger length is taken for a bad header, and
// its bytes as no message at all.
constexpr std::size_t kLargestBody = std::size_t(1) << 30;

std::string_view trimmed(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

// The Content-Length of a header (its lines, without the empty one);
// false when there is none, or it is no number, or too large.
bool content_length(std::string_view header, std::size_t* length) {
  bool found = false;
  while (!header.empty()) {
    std::size_t end = header.find("\r\n");
    std::string_view line = header.substr(0, end);
    header = end == std::string_view::npos ? std::string_view() : header.substr(end + 2);
    std::size_t colon = line.find(':');
    if (colon == std::string_view::npos || !telvarn::equal_ignoring_case(trimmed(line.substr(0, colon)), "content-length"))
      continue;
    std::string_view value = trimmed(line.substr(colon + 1));
    if (value.empty()) return false;
    std::size_t n = 0;
    for (char c : value) {
      if (c < '0' || c > '9') return false;
      n = n * 10 + std::size_t(c - '0');
      if (n > kLargestBody) return false;
    }
    *length = n;
    found = true;
  }
  return found;
}

}  // namespace

void add_bytes(FrameReader& r, std::string_view bytes) {
  if (r.start > 0 && r.start >= r.buffer.size() / 2) {
    r.buffer.erase(0, r.start);
    r.start = 0;
  }
  r.buffer.append(bytes);
}

Frame next_frame(FrameReader& r, std::string& body) {
  std::size_t end = r.buffer.find("\r\n\r\n", r.start);
  if (end == std::string::npos) return Frame::kNeedMore;
  std::size_t length = 0;
  std::string_view header(r.buffer.data() + r.start, end - r.start);
  if (!content_length(header, &length)) {
    r.start = end + 4;
    return Frame::kBadHeader;
  }
  if (r.buffer.size() - (end + 4) < length) return Frame::kNeedMore;
  body.assign(r.buffer, end + 4, length);
  r.start = end + 4 + length;
  return Frame::kMessage;
}

std::string framed(std::string_view body) {
  std::string out = "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n";
  out.append(body);
  return out;
}

}  // namespace misfix
