// Mail: the body is prose, and so is the header's Subject; the other header
// fields, the lines quoted from other mail ("> ...") and the signature after
// a line "-- " are not.
#include "markup/scan.h"

namespace markup::detail {

namespace {

// A header field's first line: "Name:" with a name of printable bytes but
// the colon, or the "From " line that starts a message in a mailbox.  The
// end of its name with the colon, or kNone.
std::size_t field_name_end(std::string_view t, const Line& l) {
  if (t.compare(l.begin, 5, "From ") == 0) return l.begin + 5;
  std::size_t k = l.begin;
  while (k < l.end && t[k] > ' ' && t[k] < 0x7F && t[k] != ':') ++k;
  return k > l.begin && k < l.end && t[k] == ':' ? k + 1 : kNone;
}

// The header, when the document starts with one: each field skipped but the
// text of the Subject.  Where the body starts.
std::size_t skip_header(Scan& s) {
  std::string_view t = s.text;
  std::size_t at = 0;
  bool subject = false;
  while (at < t.size()) {
    Line l = line_at(t, at);
    if (l.begin == l.end) return l.next;  // the empty line before the body
    bool continued = at > 0 && is_blank(t[l.begin]);
    std::size_t name_end = continued ? kNone : field_name_end(t, l);
    if (!continued && name_end == kNone) return at;  // no header, or the body already
    if (!continued) subject = name_end - l.begin == 8 && starts_with_folded(t, l.begin, "subject:");
    skip(s, l.begin, subject ? (continued ? l.begin : name_end) : l.end);
    at = l.next;
  }
  return at;
}

bool quoted_line(std::string_view t, const Line& l) {
  std::size_t at = first_nonblank(t, l);
  return at < l.end && t[at] == '>';
}

}  // namespace

void skip_email(Scan& s) {
  std::string_view t = s.text;
  for (std::size_t at = skip_header(s); at < t.size();) {
    Line l = line_at(t, at);
    if (t.substr(l.begin, l.end - l.begin) == "-- ") {  // the signature, to the end
      skip(s, l.begin, t.size());
      return;
    }
    if (quoted_line(t, l)) skip(s, l.begin, l.end);
    at = l.next;
  }
}

}  // namespace markup::detail
