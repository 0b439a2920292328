#include "misfix/lsp/checking.h"

#include <algorithm>
#include <set>
#include <string_view>
#include <utility>

#include "markup/markup.h"
#include "misfix/engine/document.h"
#include "misfix/engine/messages.h"
#include "misfix/suggest/suggest.h"
#include "unicode/case.h"
#include "unicode/words.h"

namespace misfix::lsp {

namespace {

// The markup a document is checked in: the setting's, or its language's.
markup::Mode markup_of(const Server& s, const OpenDocument& d) {
  if (s.mode_set && s.session.settings.markup) return *s.session.settings.markup;
  return markup::mode_for_language_id(d.language);
}

}  // namespace

// The parts of a document that edits touched or changed the reading of,
// checked again.  The markup filter reads the whole text, as a fresh check
// would, so that a paragraph is never read out of its context (inside a
// fence, a comment or math that begins above it); only the words of the
// parts to check are looked up.
void check_touched(Server& s, OpenDocument& d) {
  if (!d.dirty) return;
  std::vector<markup::Range> prose = markup::prose_ranges(d.text, markup_of(s, d));
  std::string masked = markup::mask_skipped(d.text, prose);
  std::size_t end = text_end(masked);
  for (const markup::Range& part : parts_to_check(d, prose, end)) {
    std::size_t to = std::min(part.end, end);
    std::size_t from = std::min(part.begin, to);
    Misspellings m;
    check_prose(s.session, masked.substr(from, to - from), m);
    std::vector<Finding> found;
    found.reserve(m.occurrences.size());
    for (const Occurrence& occ : m.occurrences) {
      Finding f;
      f.offset = from + occ.offset;
      f.length = occ.length;
      f.checked = m.words[occ.word];
      found.push_back(std::move(f));
    }
    replace_findings(d, part.begin, part.end, std::move(found));
  }
  record_check(d, std::move(prose), end);
}

// The suggestions of every word of `d` not yet asked, worked out together.
void suggest_for(Server& s, const OpenDocument& d) {
  std::vector<std::string> wanted;
  std::set<std::string> seen;
  for (const Finding& f : d.findings)
    if (!s.session.suggested.count(f.checked) && seen.insert(f.checked).second)
      wanted.push_back(f.checked);
  if (wanted.empty()) return;
  suggestions_for_all(s.session, wanted, true);
}

std::vector<std::string> suggestions_of(const Server& s, const OpenDocument& d, const Finding& f) {
  std::vector<std::string> out;
  auto at = s.session.suggested.find(f.checked);
  if (at == s.session.suggested.end()) return out;
  std::string_view word = std::string_view(d.text).substr(f.offset, f.length);
  for (const std::string& w : at->second) out.push_back(with_case_of(word, w));
  return out;
}

// Every document to be checked whole again: the word lists changed.
void touch_every_document(Server& s) {
  for (auto& [uri, d] : s.documents) {
    d.dirty = true;
    d.dirty_begin = 0;
    d.dirty_end = d.text.size();
  }
}

// The word lists read as the command line names them, before the server
// starts: without them it has nothing to check against.
void read_first_lists(Server& s) {
  if (ListTrouble t = open_session(s.session, s.session.settings); any_trouble(t))
    end_in_trouble(t.message, t.error);
}

}  // namespace misfix::lsp
