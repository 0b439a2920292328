#include "misfix/lsp/framing.h"

#include "common/ascii.h"

#include <algorithm>
#include <limits>

namespace misfix {

namespace {

constexpr std::string_view kHeaderEnd = "\r\n\r\n";

std::string_view trimmed(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

enum class Length { kNone, kGiven, kTooLarge };

// The Content-Length of a header (its lines, without the empty one): none
// when there is none or it is no number.  A length past kLargestBody is
// kept, to pass the body over (one past counting, as the most there is).
Length content_length(std::string_view header, std::size_t* length) {
  Length found = Length::kNone;
  while (!header.empty()) {
    std::size_t end = header.find("\r\n");
    std::string_view line = header.substr(0, end);
    header = end == std::string_view::npos ? std::string_view() : header.substr(end + 2);
    std::size_t colon = line.find(':');
    if (colon == std::string_view::npos || !telvarn::equal_ignoring_case(trimmed(line.substr(0, colon)), "content-length"))
      continue;
    std::string_view value = trimmed(line.substr(colon + 1));
    if (value.empty()) return Length::kNone;
    constexpr std::size_t kMost = std::numeric_limits<std::size_t>::max();
    std::size_t n = 0;
    for (char c : value) {
      if (c < '0' || c > '9') return Length::kNone;
      n = n > (kMost - 9) / 10 ? kMost : n * 10 + std::size_t(c - '0');  // past counting: all
    }
    *length = n;
    found = n > kLargestBody ? Length::kTooLarge : Length::kGiven;
  }
  return found;
}

// Passes over the bytes held, as far as they go, of a body or a header
// being passed over; true when none is left to pass.
bool pass_over(FrameReader& r) {
  if (r.passing_body > 0) {
    std::size_t n = std::min(r.passing_body, r.buffer.size() - r.start);
    r.start += n;
    r.passing_body -= n;
    r.searched = r.start;
    if (r.passing_body > 0) return false;
  }
  if (r.passing_header) {
    std::size_t end = r.buffer.find(kHeaderEnd, r.searched);
    if (end == std::string::npos) {
      // Only a part of the header's end can be among the bytes held.
      r.start = std::max(r.start, r.buffer.size() - std::min(r.buffer.size(), kHeaderEnd.size() - 1));
      r.searched = r.start;
      return false;
    }
    r.passing_header = false;
    r.start = end + kHeaderEnd.size();
    r.searched = r.start;
  }
  return true;
}

}  // namespace

void add_bytes(FrameReader& r, std::string_view bytes) {
  if (r.start > 0 && r.start >= r.buffer.size() / 2) {
    r.buffer.erase(0, r.start);
    r.searched -= std::min(r.searched, r.start);
    if (r.body_at > 0) r.body_at -= r.start;
    r.start = 0;
  }
  r.buffer.append(bytes);
}

Frame next_frame(FrameReader& r, std::string& body) {
  if (!pass_over(r)) return Frame::kNeedMore;
  if (r.body_at == 0) {
    // The end of the header is looked for among the bytes not yet
    // searched, and no further than the longest header reaches.
    std::size_t from = std::max(r.searched, r.start);
    std::size_t reach = std::min(r.buffer.size(), r.start + kLargestHeader + kHeaderEnd.size());
    std::size_t end = std::string::npos;
    if (from < reach) end = std::string_view(r.buffer).substr(0, reach).find(kHeaderEnd, from);
    if (end == std::string::npos) {
      // Only a part of the header's end can be among the last bytes.
      r.searched = std::max(r.start, reach - std::min(reach, kHeaderEnd.size() - 1));
      if (reach - r.start < kLargestHeader + kHeaderEnd.size()) return Frame::kNeedMore;
      r.passing_header = true;
      pass_over(r);
      return Frame::kBadHeader;
    }
    std::string_view header(r.buffer.data() + r.start, end - r.start);
    std::size_t body_start = end + kHeaderEnd.size();
    switch (content_length(header, &r.length)) {
      case Length::kNone:
        r.start = r.searched = body_start;
        return Frame::kBadHeader;
      case Length::kTooLarge:
        r.start = r.searched = body_start;
        r.passing_body = r.length;
        pass_over(r);
        return Frame::kTooLarge;
      case Length::kGiven:
        r.body_at = body_start;
        break;
    }
  }
  if (r.buffer.size() - r.body_at < r.length) return Frame::kNeedMore;
  body.assign(r.buffer, r.body_at, r.length);
  r.start = r.searched = r.body_at + r.length;
  r.body_at = 0;
  return Frame::kMessage;
}

std::string framed(std::string_view body) {
  std::string out = "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n";
  out.append(body);
  return out;
}

}  // namespace misfix
