#include "misfix/suggest.h"

#include <unicase.h>
#include <unictype.h>
#include <uninorm.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <new>
#include <system_error>
#include <thread>

#include "common/byteorder.h"
#include "common/textfile.h"
#include "misfix/display.h"
#include "misfix/files.h"
#include "misfix/words.h"

namespace misfix {

using namespace telvarn;

namespace {

// ---- the costs, in hundredths of an edit ---------------------------------

constexpr int kEdit = 100;
constexpr int kDoubledLetter = 45;   // a doubled letter typed once, or one typed twice
// A letter left out is the most common slip, a vowel above all; a second
// one right after it costs a whole edit.
constexpr int kLeftOutE = 45;
constexpr int kLeftOutVowel = 45;
constexpr int kLeftOut = 60;
constexpr int kTypedInExcess = 90;
constexpr int kLeftOutAgain = 70;
constexpr int kSwap = 65;            // two neighbours swapped
constexpr int kVowelForVowel = 65;
constexpr int kSoundAlike = 70;
constexpr int kKeyNeighbour = 80;
constexpr int kFirstLetter = 50;     // added to a change at the first letter
// A possessive or contraction offered for a word typed without apostrophe.
constexpr int kApostropheAdded = 35;
// The walk keeps every word within this distance.
constexpr int kNearEnough = 2 * kEdit + 5;
// Words taken at a time by each thread; no more threads than this help.
constexpr std::size_t kWordsPerTask = 32;
constexpr std::size_t kMostHelpers = 15;
// The first walk's limit.
constexpr int kFirstWalk = kEdit;
// Suggestions reach this far beyond the best one found.
constexpr int kBeyondBest = 70;
// A word with no other word within the usual reach gets a wider walk.
constexpr int kFar = 3 * kEdit + 55;
constexpr int kBeyondBestWhenFew = 160;
// Bytes of the longest word searched, and of the longest word offered.
constexpr std::size_t kLongestSearched = 24;
// The bytes of a long word that the checker reads.
constexpr std::size_t kLongestCut = 16;
constexpr std::size_t kDeepest = kLongestSearched + 12;

// Letters next to each other on a QWERTY keyboard.
constexpr std::array<const char*, 26> kNeighbours = {
    "qwsz",  "vghn", "xdfv", "serfcx", "wsdr",  "drtgvc", "ftyhbv", "gyujnb", "ujko",
    "huikmn", "jiolm", "kop",  "njk",   "bhjm",  "iklp",   "ol",     "wa",     "edft",
    "awedxz", "rfgy", "yhji", "cfgb",  "qase",  "zsdc",   "tghu",   "asx"};

// Pairs that stand for one another in spelling by sound.
constexpr std::array<const char*, 12> kSoundPairs = {"cs", "ck", "kq", "sz", "iy", "gj",
                                                     "fv", "mn", "td", "bp", "cq", "xz"};

constexpr std::array<std::array<std::uint8_t, 26>, 26> kSubstitution = [] {
  std::array<std::array<std::uint8_t, 26>, 26> t{};
  for (int a = 0; a < 26; ++a)
    for (int b = 0; b < 26; ++b) t[a][b] = a == b ? 0 : kEdit;
  auto lower = [&](char a, char b, int cost) {
    int x = a - 'a', y = b - 'a';
    if (t[x][y] > cost) t[x][y] = t[y][x] = std::uint8_t(cost);
  };
  for (int a = 0; a < 26; ++a)
    for (const char* p = kNeighbours[a]; *p != 0; ++p) lower(char('a' + a), *p, kKeyNeighbour);
  for (const char* pair : kSoundPairs) lower(pair[0], pair[1], kSoundAlike);
  const char* vowels = "aeiouy";
  for (const char* p = vowels; *p != 0; ++p)
    for (const char* q = vowels; *q != 0; ++q)
      if (*p != *q) lower(*p, *q, kVowelForVowel);
  return t;
}();

bool ascii_letter(char c) { return c >= 'a' && c <= 'z'; }

int substitution(char right, char typed) {
  if (right == typed) return 0;
  if (!ascii_letter(right) || !ascii_letter(typed)) return kEdit;  // an apostrophe, or UTF-8
  return kSubstitution[right - 'a'][typed - 'a'];
}

// A letter of the right word that the typed word lacks; `before` is the
// letter before it in the right word.
int omission(char letter, char before) {
  if (letter == before) return kDoubledLetter;
  if (letter == 'e') return kLeftOutE;
  if (letter == 'a' || letter == 'i' || letter == 'o' || letter == 'u') return kLeftOutVowel;
  return kLeftOut;
}

// A letter typed that the right word lacks; `before` is the typed letter
// before it.
int insertion(char letter, char before) {
  if (letter == before) return kDoubledLetter;
  return kTypedInExcess;
}

// A rarer word must be this much nearer to come first.
int rarity_cost(std::uint8_t rarity) {
  if (rarity == kUnknownRarity) return 30;
  if (rarity <= 10) return 0;
  if (rarity <= 20) return 4;
  if (rarity <= 35) return 9;
  if (rarity <= 40) return 13;
  if (rarity <= 50) return 20;
  if (rarity <= 60) return 26;
  return 30;
}

// ---- the trie -------------------------------------------------------------

// A word as the lists hold it: one word of misfix's, in its folded form.
bool is_word(std::string_view s) {
  bool beyond_ascii = false;
  for (std::size_t i = 0; i < s.size(); ++i) {
    char c = s[i];
    if (ascii_letter(c)) continue;
    if (static_cast<unsigned char>(c) >= 0x80) {
      beyond_ascii = true;
      continue;
    }
    bool inner = c == '\'' && i > 0 && i + 1 < s.size() && s[i - 1] != '\'';
    if (!inner) return false;
  }
  if (!beyond_ascii) return !s.empty();
  return is_one_word(s) && folded(s) == s;
}

// The bits of the letters a trie node's words hold: one for each ASCII
// letter, bit 26 for the apostrophe, bit 27 for every byte of UTF-8 beyond
// ASCII.
constexpr int kApostropheIndex = 26;
constexpr int kBeyondAscii = 27;
constexpr int kLetterKinds = 28;

int letter_index(char c) {
  if (ascii_letter(c)) return c - 'a';
  return c == '\'' ? kApostropheIndex : kBeyondAscii;
}

std::uint32_t letter_bit(char c) { return std::uint32_t{1} << letter_index(c); }

// Fills the children of `node` from the words lo..hi, which share their
// first `depth` bytes.
void build(Lexicon& lx, std::uint32_t node, std::size_t lo, std::size_t hi, std::size_t depth) {
  if (lo < hi && lx.words[lo].size() == depth) {
    lx.nodes[node].word = std::int32_t(lo);
    ++lo;
  }
  std::uint32_t first = std::uint32_t(lx.nodes.size());
  std::uint32_t count = 0;
  for (std::size_t i = lo; i < hi;) {
    std::size_t j = i;
    while (j < hi && lx.words[j][depth] == lx.words[i][depth]) ++j;
    TrieNode child;
    child.letter = lx.words[i][depth];
    lx.nodes.push_back(child);
    ++count;
    i = j;
  }
  lx.nodes[node].first_child = first;
  lx.nodes[node].child_count = std::uint8_t(count);
  std::uint32_t k = first;
  std::uint32_t below = 0;
  for (std::size_t i = lo; i < hi; ++k) {
    std::size_t j = i;
    while (j < hi && lx.words[j][depth] == lx.words[i][depth]) ++j;
    build(lx, k, i, j, depth + 1);
    below |= lx.nodes[k].letters_below | letter_bit(lx.nodes[k].letter);
    i = j;
  }
  lx.nodes[node].letters_below = below;
}

// ---- the walk -------------------------------------------------------------

struct Candidate {
  std::int32_t word;
  int distance;
  int score;
};

// The distance of a prefix of the typed word from the trie's prefix: the
// best of all alignments, of those that do not end with a letter of the
// right word left out, and of those that do.
struct Cell {
  int all;
  int plain;
  int omitted;
};

constexpr int kUnreachable = 1 << 20;

struct Walk {
  const Lexicon& lexicon;
  std::string_view typed;
  int limit;
  int beyond;  // how far beyond the best one found the words kept reach
  std::vector<Candidate>& found;
  std::size_t passed_length;  // words of this length are never offered; 0: none
  // The cost of each typed letter as a substitution for each letter of
  // the right word (letter_index), elsewhere and at the first letter; of
  // each typed letter in excess; of each letter left out.
  int substitution[2][kLetterKinds][kLongestSearched];
  int insertion[kLongestSearched];
  int left_out[kLetterKinds];
  std::uint32_t typed_bits[kLongestSearched];
  // Row d: the prefixes of the typed word against the trie's prefix of
  // length d.
  Cell rows[kDeepest + 1][kLongestSearched + 1];
  char path[kDeepest + 1];
};

// One trie node deeper: the row of the prefix ending in `node` from the rows
// above it, then the children while some alignment is still within the
// limit.
void visit(Walk& w, const TrieNode& node, std::size_t depth) {
  const std::size_t m = w.typed.size();
  const char* t = w.typed.data();
  const char c = node.letter;
  w.path[depth - 1] = c;
  const char before = depth >= 2 ? w.path[depth - 2] : 0;
  const Cell* up = w.rows[depth - 1];
  const Cell* up2 = depth >= 2 ? w.rows[depth - 2] : nullptr;
  Cell* row = w.rows[depth];
  const int first = depth == 1 ? kFirstLetter : 0;
  const int omit = w.left_out[letter_index(c)] + (c == before ? kDoubledLetter - kLeftOut : 0) + first;
  const int omit_again = (c == before ? kDoubledLetter : kLeftOutAgain) + first;
  const int* sub = w.substitution[depth == 1][letter_index(c)];
  const bool swap_possible = up2 != nullptr && c != before;

  int o0 = std::min(up[0].plain + omit, up[0].omitted + omit_again);
  row[0] = {o0, kUnreachable, o0};
  int least = o0;
  for (std::size_t j = 1; j <= m; ++j) {
    const char x = t[j - 1];
    int v = up[j - 1].all + (c == x ? 0 : sub[j - 1]);
    v = std::min(v, row[j - 1].all + w.insertion[j - 1]);
    if (swap_possible && j >= 2 && c == t[j - 2] && before == x)
      v = std::min(v, up2[j - 2].all + kSwap);
    int o = std::min(up[j].plain + omit, up[j].omitted + omit_again);
    row[j] = {std::min(v, o), v, o};
  }
  // A typed letter that no word below holds must be typed in excess or
  // stand for another letter, which costs at least a doubled letter; so no
  // word below comes nearer than this.
  // (The node's own letter counts too: two letters swapped pass over it.)
  const std::uint32_t ahead = node.letters_below | letter_bit(c);
  int missing = 0;
  least = kUnreachable;
  for (std::size_t j = m + 1; j-- > 0;) {
    least = std::min(least, row[j].all + missing * kDoubledLetter);
    if (j > 0 && (ahead & w.typed_bits[j - 1]) == 0) ++missing;
  }
  int distance = row[m].all;
  if (node.word >= 0 && distance <= w.limit &&
      w.lexicon.words[std::size_t(node.word)].size() != w.passed_length) {
    w.found.push_back({node.word, distance, 0});
    // Nothing further than one edit beyond the best is worth showing.
    w.limit = std::min(w.limit, distance + w.beyond);
  }
  if (least > w.limit || depth >= kDeepest) return;
  const TrieNode* children = w.lexicon.nodes.data() + node.first_child;
  for (std::uint32_t i = 0; i < node.child_count; ++i) visit(w, children[i], depth + 1);
}

}  // namespace

void add_word_list(Lexicon& lexicon, const std::string& list) {
  TextFile f;
  open_in_memory(f, list);
  Name line;
  while (!at_eof(f)) {
    read_line(f, line);
    if (is_word(line.view())) lexicon.words.emplace_back(line.view());
  }
}

void finish_lexicon(Lexicon& lx) {
  auto in_order = [](const std::string& a, const std::string& b) { return less_bytes(a, b); };
  // A dictionary is sorted already; only an alternate one adds disorder.
  if (!std::is_sorted(lx.words.begin(), lx.words.end(), in_order))
    std::sort(lx.words.begin(), lx.words.end(), in_order);
  lx.words.erase(std::unique(lx.words.begin(), lx.words.end()), lx.words.end());
  lx.rarity.assign(lx.words.size(), kUnknownRarity);
  lx.nodes.clear();
  lx.nodes.reserve(lx.words.size() * 3);
  lx.nodes.push_back(TrieNode{});
  build(lx, 0, 0, lx.words.size(), 0);
}

std::size_t add_rarity(Lexicon& lx, const std::string& data) {
  std::size_t used = 0;
  std::size_t i = 0;
  std::size_t next = 0;  // the first word not yet passed
  while (i < data.size() && data[i] != char(kCtrlZ)) {
    std::size_t end = i;
    while (end < data.size() && data[end] != '\r' && data[end] != '\n' && data[end] != char(kCtrlZ))
      ++end;
    std::string_view line(data.data() + i, end - i);
    i = end;
    while (i < data.size() && (data[i] == '\r' || data[i] == '\n')) ++i;
    std::size_t blank = line.find(' ');
    if (blank == std::string_view::npos) continue;
    std::string_view word = line.substr(0, blank);
    unsigned level = 0;
    for (char c : line.substr(blank + 1)) {
      if (c < '0' || c > '9') break;
      level = level * 10 + unsigned(c - '0');
      if (level >= kUnknownRarity) break;
    }
    // The data is in byte order like the words, so the two are walked in
    // step; a line out of order is looked up from the start.
    auto before = [](const std::string& a, std::string_view b) { return less_bytes(a, b); };
    if (next > 0 && !less_bytes(lx.words[next - 1], word)) next = 0;
    while (next < lx.words.size() && next % 64 != 0 && before(lx.words[next], word)) ++next;
    if (next < lx.words.size() && before(lx.words[next], word)) {
      auto at = std::lower_bound(lx.words.begin() + std::ptrdiff_t(next), lx.words.end(), word,
                                 before);
      next = std::size_t(at - lx.words.begin());
    }
    if (next == lx.words.size() || lx.words[next] != word) continue;
    std::size_t k = next++;
    std::uint8_t r = std::uint8_t(level < kUnknownRarity ? level : kUnknownRarity - 1);
    if (lx.rarity[k] == kUnknownRarity || r < lx.rarity[k]) lx.rarity[k] = r;
    ++used;
  }
  if (used > 0) lx.has_rarity = true;
  return used;
}

std::vector<std::string_view> suggest(const Lexicon& lx, std::string_view word,
                                      std::size_t limit) {
  std::vector<std::string_view> out;
  if (limit == 0 || lx.nodes.empty() || word.empty()) return out;
  // A dictionary made before its words were kept whole holds the longer
  // ones by their first 16 bytes, as the checker reads them: an entry of
  // exactly 16 bytes may be such a word cut short, so it is never offered
  // for a longer one.
  bool long_word = word.size() > kLongestCut;
  if (word.size() > kLongestSearched) return out;
  std::vector<Candidate> found;
  Walk w{lx, word, kNearEnough, kBeyondBest, found, long_word ? kLongestCut : 0,
         {}, {}, {}, {}, {}, {}};
  // A byte beyond ASCII stands for itself in the costs: any other one in
  // its place is a whole edit.
  auto letter_of = [](int index) {
    return index == kApostropheIndex ? '\'' : index == kBeyondAscii ? char(0x80) : char('a' + index);
  };
  for (int letter = 0; letter < kLetterKinds; ++letter)
    w.left_out[letter] = omission(letter_of(letter), 0);
  for (std::size_t j = 0; j < word.size(); ++j) {
    w.typed_bits[j] = letter_bit(word[j]);
    w.insertion[j] = insertion(word[j], j >= 1 ? word[j - 1] : 0) + (j == 0 ? kFirstLetter : 0);
    for (int letter = 0; letter < kLetterKinds; ++letter) {
      int s = letter == kBeyondAscii ? kEdit : substitution(letter_of(letter), word[j]);
      w.substitution[0][letter][j] = s;
      w.substitution[1][letter][j] = s + (j == 0 ? kFirstLetter : 0);
    }
  }
  w.rows[0][0] = {0, 0, kUnreachable};
  for (std::size_t j = 1; j <= word.size(); ++j) {
    int v = w.rows[0][j - 1].all + w.insertion[j - 1];
    w.rows[0][j] = {v, v, kUnreachable};
  }
  // A first walk within one cheap edit finds the best distance, if it is
  // that near, so that the full walk can stop one edit beyond it; the words
  // kept are the same as those of one walk with the limit lowered as it goes.
  const TrieNode& root = lx.nodes[0];
  w.limit = kFirstWalk;
  for (std::uint32_t i = 0; i < root.child_count; ++i)
    visit(w, lx.nodes[root.first_child + i], 1);
  w.limit = kNearEnough;
  for (const Candidate& c : found) w.limit = std::min(w.limit, c.distance + kBeyondBest);
  found.clear();
  for (std::uint32_t i = 0; i < root.child_count; ++i)
    visit(w, lx.nodes[root.first_child + i], 1);
  // Where no word is that near, a wider walk: more than three edits, and
  // further beyond the best.
  if (found.empty()) {
    w.beyond = kBeyondBestWhenFew;
    w.limit = kFar;
    for (std::uint32_t i = 0; i < root.child_count; ++i)
      visit(w, lx.nodes[root.first_child + i], 1);
  }
  bool typed_apostrophe = word.find('\'') != std::string_view::npos;
  // Those found before a nearer one lowered the limit.
  std::erase_if(found, [&](const Candidate& c) { return c.distance > w.limit; });
  for (Candidate& c : found) {
    c.score = c.distance;
    if (!typed_apostrophe && lx.words[std::size_t(c.word)].find('\'') != std::string::npos)
      c.score += kApostropheAdded;
    if (lx.has_rarity) c.score += rarity_cost(lx.rarity[std::size_t(c.word)]);
  }
  std::sort(found.begin(), found.end(), [&](const Candidate& a, const Candidate& b) {
    if (a.score != b.score) return a.score < b.score;
    if (a.distance != b.distance) return a.distance < b.distance;
    return a.word < b.word;
  });
  for (std::size_t i = 0; i < found.size() && out.size() < limit; ++i)
    out.push_back(lx.words[std::size_t(found[i].word)]);
  return out;
}

std::vector<std::vector<std::string_view>> suggest_all(const Lexicon& lx,
                                                       const std::vector<std::string>& words,
                                                       std::size_t limit) {
  std::vector<std::vector<std::string_view>> out(words.size());
  std::atomic<std::size_t> next{0};
  auto work = [&]() {
    for (;;) {
      std::size_t first = next.fetch_add(kWordsPerTask);
      if (first >= words.size()) return;
      std::size_t last = std::min(words.size(), first + kWordsPerTask);
      for (std::size_t i = first; i < last; ++i) out[i] = suggest(lx, words[i], limit);
    }
  };
  std::size_t helpers = 0;
  if (words.size() >= 2 * kWordsPerTask) {
    unsigned cores = std::thread::hardware_concurrency();
    helpers = std::min<std::size_t>(cores > 1 ? cores - 1 : 0, kMostHelpers);
    helpers = std::min(helpers, words.size() / kWordsPerTask - 1);
  }
  std::vector<std::thread> threads;
  try {
    for (std::size_t i = 0; i < helpers; ++i) threads.emplace_back(work);
  } catch (const std::system_error&) {
    // Fewer helpers than asked for: the work is shared by those there are.
  }
  work();
  for (std::thread& t : threads) t.join();
  return out;
}

namespace {

bool ascii_only(std::string_view s) {
  for (char c : s)
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  return true;
}

// The case pattern of a written word: how many letters, how many of them
// capitals, and whether the first is one.
struct CasePattern {
  std::size_t letters = 0;
  std::size_t capitals = 0;
  bool first_capital = false;
};

CasePattern ascii_pattern(std::string_view written) {
  CasePattern p;
  for (char c : written) {
    if (c >= 'A' && c <= 'Z') ++p.capitals;
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) ++p.letters;
  }
  p.first_capital = !written.empty() && written[0] >= 'A' && written[0] <= 'Z';
  return p;
}

bool is_capital(std::uint32_t cp) {
  return uc_is_general_category(cp, UC_UPPERCASE_LETTER) ||
         uc_is_general_category(cp, UC_TITLECASE_LETTER);
}

CasePattern utf8_pattern(std::string_view written) {
  CasePattern p;
  bool first = true;
  for (std::size_t i = 0; i < written.size();) {
    std::uint32_t cp = 0;
    std::size_t n = utf8_character(written.substr(i), &cp);
    if (n == 0) {  // a byte of no character: no letter
      ++i;
      first = false;
      continue;
    }
    bool letter = uc_is_general_category(cp, UC_LETTER);
    p.letters += letter ? 1 : 0;
    p.capitals += letter && is_capital(cp) ? 1 : 0;
    if (first) p.first_capital = letter && is_capital(cp);
    first = false;
    i += n;
  }
  return p;
}

[[noreturn]] void case_memory_ran_out() {
  if (std::new_handler h = std::get_new_handler()) h();
  throw std::bad_alloc();
}

std::string upper_case(std::string_view s) {
  std::size_t length = 0;
  std::uint8_t* u = u8_toupper(reinterpret_cast<const std::uint8_t*>(s.data()), s.size(), nullptr,
                               UNINORM_NFC, nullptr, &length);
  if (u == nullptr) {
    if (errno == ENOMEM) case_memory_ran_out();
    return std::string(s);  // no valid UTF-8: as it is
  }
  std::string out(reinterpret_cast<const char*>(u), length);
  std::free(u);
  return out;
}

// `s` with its first character as a capital.
std::string first_upper_case(std::string_view s) {
  std::uint32_t cp = 0;
  std::size_t n = utf8_character(s, &cp);
  if (n == 0) return std::string(s);
  return upper_case(s.substr(0, n)) + std::string(s.substr(n));
}

}  // namespace

bool holds_capital(std::string_view text) {
  if (ascii_only(text)) return ascii_pattern(text).capitals > 0;
  return utf8_pattern(text).capitals > 0;
}

std::string with_case_of(std::string_view written, std::string_view suggestion) {
  bool ascii = ascii_only(written) && ascii_only(suggestion);
  CasePattern p = ascii ? ascii_pattern(written) : utf8_pattern(written);
  if (p.letters >= 2 && p.capitals == p.letters) {
    if (!ascii) return upper_case(suggestion);
    std::string out(suggestion);
    for (char& c : out)
      if (c >= 'a' && c <= 'z') c = char(c - 0x20);
    return out;
  }
  if (!p.first_capital || suggestion.empty()) return std::string(suggestion);
  if (!ascii) return first_upper_case(suggestion);
  std::string out(suggestion);
  if (out[0] >= 'a' && out[0] <= 'z') out[0] = char(out[0] - 0x20);
  return out;
}

}  // namespace misfix
