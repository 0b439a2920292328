// Commit messages, as git hands them to an editor (COMMIT_EDITMSG, MERGE_MSG
// ...): the message is prose; git's own comment lines are not, nor the
// diff that `git commit -v` puts below its scissors line, nor the trailers
// (Signed-off-by: a name and an address) of the message's last paragraph.
//
// The paragraphs are those git keeps once it has taken the comments out:
// a comment line neither ends a paragraph nor starts one.  The last
// paragraph is a trailer block as git reads one: not the subject's
// paragraph, and every line of it a trailer (or a trailer's continuation),
// or a quarter of them with one that git itself writes.
#include "markup/scan.h"

namespace markup::detail {

namespace {

constexpr std::string_view kScissors = "# ------------------------ >8 ------------------------";

// The trailers git writes itself, which let a block hold other lines too.
constexpr std::string_view kGitTrailers[] = {"Signed-off-by: ", "(cherry picked from commit "};

bool comment_line(std::string_view t, const Line& l) { return l.begin < l.end && t[l.begin] == '#'; }

bool scissors_line(std::string_view t, const Line& l) {
  return t.substr(l.begin, l.end - l.begin) == kScissors;
}

// "Token: value", the token of letters, digits and hyphens.
bool trailer_line(std::string_view t, const Line& l) {
  std::size_t k = l.begin;
  if (k >= l.end || !is_alnum(t[k])) return false;
  while (k < l.end && (is_alnum(t[k]) || t[k] == '-')) ++k;
  return k < l.end && t[k] == ':';
}

bool git_trailer_line(std::string_view t, const Line& l) {
  for (std::string_view prefix : kGitTrailers)
    if (t.compare(l.begin, prefix.size(), prefix) == 0) return true;
  return false;
}

}  // namespace

void skip_gitcommit(Scan& s) {
  std::string_view t = s.text;
  // One pass: comments skipped, the message's end found at the scissors,
  // and where its last paragraph starts.
  std::size_t message_end = t.size(), last_paragraph = kNone;
  bool in_paragraph = false, subject_paragraph = true;
  for (std::size_t at = 0; at < t.size();) {
    Line l = line_at(t, at);
    if (scissors_line(t, l)) {
      message_end = l.begin;
      break;
    }
    if (comment_line(t, l)) {
      skip(s, l.begin, l.end);
    } else if (blank_line(t, l)) {
      if (in_paragraph) subject_paragraph = false;
      in_paragraph = false;
    } else if (!in_paragraph) {
      in_paragraph = true;
      last_paragraph = subject_paragraph ? kNone : l.begin;
    }
    at = l.next;
  }
  skip(s, message_end, t.size());
  if (last_paragraph == kNone) return;

  // The last paragraph: counted, then its trailers skipped if it is a block
  // of them.  A blank line after it is only the message's end.
  std::size_t lines = 0, trailers = 0;
  bool by_git = false;
  auto each_line = [&](auto&& visit) {
    for (std::size_t at = last_paragraph; at < message_end;) {
      Line l = line_at(t, at);
      if (blank_line(t, l)) break;
      if (!comment_line(t, l)) visit(l);
      at = l.next;
    }
  };
  bool continued = false;  // the line goes on a trailer
  each_line([&](const Line& l) {
    ++lines;
    bool trailer = trailer_line(t, l) || git_trailer_line(t, l) || (continued && is_blank(t[l.begin]));
    trailers += trailer ? 1 : 0;
    continued = trailer;
    by_git = by_git || git_trailer_line(t, l);
  });
  if (trailers != lines && !(by_git && 4 * trailers >= lines)) return;
  continued = false;
  each_line([&](const Line& l) {
    bool trailer = trailer_line(t, l) || git_trailer_line(t, l) || (continued && is_blank(t[l.begin]));
    if (trailer) skip(s, l.begin, l.end);
    continued = trailer;
  });
}

}  // namespace markup::detail
