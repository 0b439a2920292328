// The names skipped in every mode: they are written in prose but are not
// words of the language, and a checker that looked at them would flag
// their pieces (https, www, org, cpp, utf).
//
// They are looked for in what the mode's filter left: a byte already skipped
// separates, as a blank does.  Each name is cut at bytes that are not
// letters, so skipping one never leaves half a word behind.
#include <algorithm>

#include "markup/scan.h"

namespace markup::detail {

namespace {

// The text as the names are looked for: skipped bytes are blanks.
char seen(const Scan& s, std::size_t i) { return is_skipped(s, i) ? ' ' : s.text[i]; }

bool high(char c) { return static_cast<unsigned char>(c) >= 0x80; }

// A byte of a word-like name: a letter, a digit, an underscore, or a byte of
// a UTF-8 character.
bool name_char(char c) { return is_alnum(c) || c == '_' || high(c); }

// A byte of a path or a dotted name.
bool path_char(char c) {
  return name_char(c) || c == '.' || c == '/' || c == '~' || c == '-' || c == '+';
}

bool scheme_char(char c) { return is_alnum(c) || c == '+' || c == '.' || c == '-'; }

// A byte a URL may hold: anything printable but blanks and the quotes and
// brackets that set a URL off in text.
bool url_char(char c) {
  return !is_space(c) && c != '<' && c != '>' && c != '"' && c != '`' &&
         (static_cast<unsigned char>(c) > 0x20 && c != 0x7F);
}

// The end of a URL whose address starts at `from`: up to a blank or a byte
// that sets it off, less the punctuation that ends the sentence around it
// and a closing parenthesis or bracket it did not open.
std::size_t url_end(const Scan& s, std::size_t start, std::size_t from, std::size_t limit) {
  std::size_t k = from;
  while (k < limit && url_char(seen(s, k))) ++k;
  std::string_view url = s.text.substr(start, k - start);
  // Each closer it holds beyond its openers, counted once.
  std::ptrdiff_t parens = std::count(url.begin(), url.end(), ')') - std::count(url.begin(), url.end(), '(');
  std::ptrdiff_t brackets = std::count(url.begin(), url.end(), ']') - std::count(url.begin(), url.end(), '[');
  for (;;) {
    while (k > from && std::string_view(".,;:!?'*_").find(s.text[k - 1]) != kNone) --k;
    if (k <= from) return k;
    char last = s.text[k - 1];
    std::ptrdiff_t* unopened = last == ')' ? &parens : last == ']' ? &brackets : nullptr;
    if (unopened == nullptr || *unopened <= 0) return k;
    --*unopened;
    --k;
  }
}

// The start of a URL's scheme whose "://" is at `colon`: back over the
// scheme's bytes, then on to its first letter; kNone when it has none.
std::size_t scheme_start(const Scan& s, std::size_t begin, std::size_t colon) {
  std::size_t j = colon;
  while (j > begin && scheme_char(s.text[j - 1])) --j;
  while (j < colon && !is_ascii_letter(s.text[j])) ++j;
  return j < colon ? j : kNone;
}

bool www_start(const Scan& s, std::size_t begin, std::size_t i, std::size_t end) {
  if (i + 4 >= end || !starts_with_folded(s.text, i, "www.") || !is_alnum(s.text[i + 4]))
    return false;
  return i == begin || !scheme_char(s.text[i - 1]);
}

// The URLs of the chunk [begin, end): with a scheme (https://..., ftp://...)
// or starting "www.".
void skip_urls(Scan& s, std::size_t begin, std::size_t end) {
  for (std::size_t i = begin; i < end; ++i) {
    std::size_t start = kNone, from = kNone;
    if (s.text[i] == ':' && i + 2 < end && s.text[i + 1] == '/' && s.text[i + 2] == '/') {
      start = scheme_start(s, begin, i);
      from = i + 3;
    } else if (www_start(s, begin, i, end)) {
      start = i;
      from = i + 4;
    }
    if (start == kNone) continue;
    std::size_t stop = url_end(s, start, from, end);
    skip(s, start, stop);
    i = std::max(i, stop);
  }
}

bool local_char(char c) { return is_alnum(c) || std::string_view("._%+-").find(c) != kNone; }
bool domain_char(char c) { return is_alnum(c) || c == '.' || c == '-'; }

// The e-mail addresses of the chunk [begin, end): local@domain.tld, with
// the "mailto:" before one.
void skip_addresses(Scan& s, std::size_t begin, std::size_t end) {
  for (std::size_t at = begin; at < end; ++at) {
    if (seen(s, at) != '@') continue;
    std::size_t b = at;
    while (b > begin && local_char(seen(s, b - 1))) --b;
    std::size_t e = at + 1;
    bool dot = false;
    while (e < end && domain_char(seen(s, e))) {
      if (s.text[e] == '.' && e > at + 1 && e + 1 < end && is_alnum(seen(s, e + 1))) dot = true;
      ++e;
    }
    while (e > at + 1 && (s.text[e - 1] == '.' || s.text[e - 1] == '-')) --e;
    if (b == at || !dot) continue;
    if (b >= begin + 7 && starts_with_folded(s.text, b - 7, "mailto:")) b -= 7;
    skip(s, b, e);
    at = e;
  }
}

// A run of path bytes that is a path: one starting "/", "~/", "./" or
// "../" with a name after, one of two slashes or more (usr/share/doc), or
// one whose last name has an extension (src/main.cpp).
bool is_path(std::string_view run) {
  std::size_t slashes = std::count(run.begin(), run.end(), '/');
  if (slashes == 0) return false;
  std::size_t lead = run.find_first_not_of("~./");
  if (lead == kNone) return false;
  std::string_view head = run.substr(0, lead);
  if (head == "/" || head == "~/" || head == "./" || head == "../") return true;
  if (slashes >= 2) return true;
  std::string_view last = run.substr(run.find_last_of('/') + 1);
  std::size_t dot = last.find_last_of('.');
  return dot != kNone && dot > 0 && dot + 1 < last.size() && name_char(last[dot - 1]) &&
         is_alnum(last[dot + 1]);
}

// A run with a dot between a letter or digit and a small letter or digit:
// a domain, a file name, a module's path (debian.org, main.cpp, os.path).
bool is_dotted_name(std::string_view run) {
  for (std::size_t i = 1; i + 1 < run.size(); ++i) {
    char after = run[i + 1];
    if (run[i] == '.' && name_char(run[i - 1]) && (is_digit(after) || (after >= 'a' && after <= 'z')))
      return true;
  }
  return false;
}

// A name of code written as one word: a capital right after a small letter
// (GoogleTest, xUnit, iPhone), or an underscore between two letters or
// digits (snake_case).  Underscores at its ends only (Markdown's _emphasis_,
// __init__) make no identifier.
bool is_identifier(std::string_view name) {
  for (std::size_t i = 1; i < name.size(); ++i) {
    char c = name[i], before = name[i - 1];
    if (c >= 'A' && c <= 'Z' && before >= 'a' && before <= 'z') return true;
    if (c == '_' && is_alnum(before) && i + 1 < name.size() && is_alnum(name[i + 1])) return true;
  }
  return false;
}

bool holds_digit(std::string_view name) {
  return std::any_of(name.begin(), name.end(), is_digit);
}

// The word-like names of a run that is no path: each one holding a digit,
// and each identifier unless they are kept.
void skip_word_names(Scan& s, std::size_t begin, std::size_t end, Identifiers identifiers) {
  std::size_t i = begin;
  while (i < end) {
    while (i < end && !name_char(s.text[i])) ++i;
    std::size_t b = i;
    while (i < end && name_char(s.text[i])) ++i;
    std::string_view name = s.text.substr(b, i - b);
    if (name.empty()) continue;
    if (holds_digit(name) || (identifiers == Identifiers::kSkipped && is_identifier(name)))
      skip(s, b, i);
  }
}

// The paths, dotted names and word-like names of the chunk [begin, end).
void skip_path_runs(Scan& s, std::size_t begin, std::size_t end, Identifiers identifiers) {
  std::size_t i = begin;
  while (i < end) {
    while (i < end && !path_char(seen(s, i))) ++i;
    std::size_t b = i;
    while (i < end && path_char(seen(s, i))) ++i;
    std::size_t e = i;
    while (e > b && (s.text[e - 1] == '.' || s.text[e - 1] == '-')) --e;
    std::string_view run = s.text.substr(b, e - b);
    if (run.empty()) continue;
    if (is_path(run) || is_dotted_name(run)) skip(s, b, e);
    else skip_word_names(s, b, e, identifiers);
  }
}

}  // namespace

void skip_names(Scan& s, Identifiers identifiers) {
  std::size_t n = s.text.size();
  std::size_t i = 0;
  while (i < n) {
    while (i < n && is_space(seen(s, i))) ++i;
    std::size_t begin = i;
    while (i < n && !is_space(seen(s, i))) ++i;
    if (i == begin) continue;
    skip_urls(s, begin, i);
    skip_addresses(s, begin, i);
    skip_path_runs(s, begin, i, identifiers);
  }
}

}  // namespace markup::detail
