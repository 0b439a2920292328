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
// A letter left out is the most common slip, a vowel above all; once one
// is, the letters next to it are often left out with it ("acomodation"), so
// a second one right after it costs less.  (The costs were tuned on
// codespell's pairs, never on the held-out set bench/suggest also scores.)
constexpr int kLeftOutE = 45;
constexpr int kLeftOutVowel = 45;
constexpr int kLeftOut = 50;
constexpr int kTypedInExcess = 75;
constexpr int kLeftOutAgain = 40;
constexpr int kSwap = 44;
// The least that a letter left out costs, however it is left out.
constexpr int kLeastLeftOut = 40;
static_assert(kLeastLeftOut <= kLeftOutAgain && kLeastLeftOut <= kDoubledLetter &&
                  kLeastLeftOut <= kLeftOutE && kLeastLeftOut <= kLeftOutVowel &&
                  kLeastLeftOut <= kLeftOut,
              "no letter left out costs less");            // two neighbours swapped
constexpr int kVowelForVowel = 50;
constexpr int kSoundAlike = 70;
constexpr int kKeyNeighbour = 80;
constexpr int kFirstLetter = 30;     // added to a change at the first letter
// A possessive or contraction offered for a word typed without apostrophe.
constexpr int kApostropheAdded = 30;
// A blank left out between two words: a run split into two words of the
// lexicon costs this, and five times the rarity cost of each (where a
// single word's counts twice), as a split
// must be of common words to be likely.  A split is likely only when its
// first word is one that joins others ("a lot", "in fact", "as well", "each
// other"), which the data marks as commoner than its commonest level; one
// whose joining word comes second costs more, one with none much more
// ("tennis player" comes when no single word is near).  A part may be a
// single letter only if it is one of the one-letter words, which the checker
// passes without a look at the dictionary, and only the first ("a lot",
// never "airport a"); "a" never before a vowel, where "an" would stand.
constexpr int kBlankLeftOut = 50;
constexpr int kSplitRarityWeight = 5;
constexpr int kJoiningWordSecond = 40;
constexpr int kNoJoiningWord = 100;
constexpr std::uint8_t kJoiningWord = 10;  // a rarity below this
constexpr std::string_view kOneLetterWords = "ai";
// A word of two letters is more often an abbreviation than a word typed
// against the next, unless it is a joining word.
constexpr int kShortPart = 50;
// The walk keeps every word within this distance.
constexpr int kNearEnough = 2 * kEdit + 5;
// Words taken at a time by each thread; no more threads than this help.
constexpr std::size_t kWordsPerTask = 32;
constexpr std::size_t kMostHelpers = 15;
// Suggestions reach this far beyond the best one found.
constexpr int kBeyondBest = 60;
// A word with no other word within the usual reach gets a wider walk.
constexpr int kFar = 3 * kEdit + 5;
constexpr int kBeyondBestWhenFew = 120;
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

// A rarer word must be this much nearer to come first, twice over.
constexpr int kRarityWeight = 2;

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
// first `depth` bytes.  Every child comes after its parent, so that a walk
// down the nodes of an index file always ends.
void build(Lexicon& lx, std::uint32_t node, std::size_t lo, std::size_t hi, std::size_t depth) {
  std::vector<TrieNode>& nodes = lx.built_nodes;
  if (lo < hi && lx.words[lo].size() == depth) {
    nodes[node].word = std::int32_t(lo);
    ++lo;
  }
  std::uint32_t first = std::uint32_t(nodes.size());
  std::uint32_t count = 0;
  for (std::size_t i = lo; i < hi;) {
    std::size_t j = i;
    while (j < hi && lx.words[j][depth] == lx.words[i][depth]) ++j;
    TrieNode child;
    child.letter = lx.words[i][depth];
    nodes.push_back(child);
    ++count;
    i = j;
  }
  nodes[node].first_child = first;
  nodes[node].child_count = std::uint16_t(count);
  std::uint32_t k = first;
  std::uint32_t below = 0;
  unsigned shortest = nodes[node].word >= 0 ? 0 : 255;
  for (std::size_t i = lo; i < hi; ++k) {
    std::size_t j = i;
    while (j < hi && lx.words[j][depth] == lx.words[i][depth]) ++j;
    build(lx, k, i, j, depth + 1);
    below |= nodes[k].letters_below | letter_bit(nodes[k].letter);
    shortest = std::min(shortest, unsigned(nodes[k].shortest_below) + 1);
    i = j;
  }
  nodes[node].letters_below = below;
  nodes[node].shortest_below = std::uint8_t(std::min(shortest, 255u));
}

// The words one after another, and where each starts.
void lay_out_words(Lexicon& lx) {
  std::size_t bytes = 0;
  for (const std::string& w : lx.words) bytes += w.size();
  lx.built_text.clear();
  lx.built_text.reserve(bytes);
  lx.built_starts.clear();
  lx.built_starts.reserve(lx.words.size() + 1);
  for (const std::string& w : lx.words) {
    lx.built_starts.push_back(std::uint32_t(lx.built_text.size()));
    lx.built_text.insert(lx.built_text.end(), w.begin(), w.end());
  }
  lx.built_starts.push_back(std::uint32_t(lx.built_text.size()));
}

// The views of a lexicon on what it built.
void view_built(Lexicon& lx) {
  lx.nodes = lx.built_nodes;
  lx.word_starts = lx.built_starts;
  lx.text = lx.built_text;
  lx.rarity = lx.built_rarity;
}

// The first of the lexicon's words from `lo` on that is not before `word`
// in byte order (the word count when there is none).
std::size_t first_not_before(const Lexicon& lx, std::size_t lo, std::string_view word) {
  std::size_t hi = word_count(lx);
  while (lo < hi) {
    std::size_t mid = lo + (hi - lo) / 2;
    if (less_bytes(word_at(lx, mid), word))
      lo = mid + 1;
    else
      hi = mid;
  }
  return lo;
}

// The index of `word` among the lexicon's words, or npos.
std::size_t find_word(const Lexicon& lx, std::string_view word) {
  std::size_t at = first_not_before(lx, 0, word);
  return at < word_count(lx) && word_at(lx, at) == word ? at : std::string_view::npos;
}

// How common the lexicon's data says `word` is.
std::uint8_t rarity_of(const Lexicon& lx, std::string_view word) {
  std::size_t i = find_word(lx, word);
  return i == std::string_view::npos ? kUnknownRarity : lx.rarity[i];
}

// ---- the walk -------------------------------------------------------------

struct Candidate {
  std::int32_t word;
  int distance;
  int score;
  std::uint8_t part;  // 0: the lexicon's own words; 1: its further words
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
  const Lexicon* lexicon;  // the part walked
  std::uint8_t part;
  std::string_view typed;
  int limit;
  int beyond;  // how far beyond the best one found the words kept reach
  std::vector<Candidate>& found;
  std::size_t passed_length;  // words of this length are never offered; 0: none
  // The cost of each typed letter as a substitution for each letter of
  // the right word (26: the apostrophe), elsewhere and at the first letter;
  // of each typed letter in excess; of each letter left out.
  int substitution[2][kLetterKinds][kLongestSearched];
  int insertion[kLongestSearched];
  int left_out[kLetterKinds];
  std::uint32_t typed_bits[kLongestSearched];
  // Row d: the prefixes of the typed word against the trie's prefix of
  // length d.
  Cell rows[kDeepest + 1][kLongestSearched + 1];
  // The cells of row d that were within the limit when it was worked out:
  // from band_lo to band_hi (none when band_lo > band_hi).  Every other
  // cell holds kUnreachable or a distance beyond the limit, and a cell
  // beyond the limit only leads to cells beyond it, so the rows below work
  // out only the cells that such a band can reach.
  int band_lo[kDeepest + 1];
  int band_hi[kDeepest + 1];
  char path[kDeepest + 1];
};

// A band of no cells.
constexpr int kNoBandLo = 1 << 10;
constexpr int kNoBandHi = -(1 << 10);

void visit_children(Walk& w, const TrieNode& node, std::size_t depth);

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

  // Cells of this row that no cell of the rows above within the limit can
  // reach are beyond the limit too: they are only marked so, never worked
  // out.  A cell j takes from cells j and j - 1 above, j - 2 two rows up (a
  // swap) and j - 1 of its own row (a letter typed in excess).
  const int limit = w.limit;
  const Cell unreachable{kUnreachable, kUnreachable, kUnreachable};
  int reach_lo = w.band_lo[depth - 1];
  int reach_hi = w.band_hi[depth - 1] + 1;
  if (swap_possible) {
    reach_lo = std::min(reach_lo, w.band_lo[depth - 2] + 2);
    reach_hi = std::max(reach_hi, w.band_hi[depth - 2] + 2);
  }
  int o0 = std::min(up[0].plain + omit, up[0].omitted + omit_again);
  row[0] = {o0, kUnreachable, o0};
  int band_lo = o0 <= limit ? 0 : kNoBandLo;
  int band_hi = o0 <= limit ? 0 : kNoBandHi;
  const int im = int(m);
  int j = 1;
  for (; j < reach_lo && j <= im; ++j) row[j] = unreachable;
  for (; j <= im && (j <= reach_hi || row[j - 1].all <= limit); ++j) {
    const char x = t[j - 1];
    int v = up[j - 1].all + (c == x ? 0 : sub[j - 1]);
    v = std::min(v, row[j - 1].all + w.insertion[j - 1]);
    if (swap_possible && j >= 2 && c == t[j - 2] && before == x)
      v = std::min(v, up2[j - 2].all + kSwap);
    int o = std::min(up[j].plain + omit, up[j].omitted + omit_again);
    int all = std::min(v, o);
    row[j] = {all, v, o};
    if (all <= limit) {
      band_lo = std::min(band_lo, j);
      band_hi = j;
    }
  }
  for (; j <= im; ++j) row[j] = unreachable;
  w.band_lo[depth] = band_lo;
  w.band_hi[depth] = band_hi;
  // A typed letter that no word below holds must be typed in excess or
  // stand for another letter, which costs at least a doubled letter; so no
  // word below comes nearer than this.
  // (The node's own letter counts too: two letters swapped pass over it.)
  // A swap one level down starts from the row above this one: where this
  // node's letter is the typed letter before j and a child may hold the one
  // before that, the child's cell j may be as near as that row's cell j - 2
  // and a swap, whatever this row holds.
  // And a word below is `shortest_below` letters longer at least: where
  // fewer typed letters are left, the rest are left out, at a cost each.
  // Only cells within the limit can bring a word below within it.
  const std::uint32_t ahead = node.letters_below | letter_bit(c);
  const int shortest = node.shortest_below;
  const int swap_lo = std::max(2, w.band_lo[depth - 1] + 2);
  const int swap_hi = std::min(im, w.band_hi[depth - 1] + 2);
  int least = kUnreachable;
  // Counted from the end down: the typed letters from k on that no word
  // below holds.
  int missing = 0;
  const int lowest = std::min(band_lo, swap_lo);
  for (int k = im; k >= lowest; --k) {
    if (k >= band_lo && k <= band_hi) {
      const int left_out = std::max(0, shortest - (im - k)) * kLeastLeftOut;
      const int beyond = std::max(missing * kDoubledLetter, left_out);
      least = std::min(least, row[k].all + beyond);
    }
    if (k >= swap_lo && k <= swap_hi && t[k - 1] == c && t[k - 2] != c &&
        (node.letters_below & w.typed_bits[k - 2]) != 0)
      least = std::min(least, up[k - 2].all + kSwap + missing * kDoubledLetter);
    if (k > 0 && (ahead & w.typed_bits[k - 1]) == 0) ++missing;
  }
  int distance = row[m].all;
  if (node.word >= 0 && distance <= w.limit &&
      word_at(*w.lexicon, std::size_t(node.word)).size() != w.passed_length) {
    w.found.push_back({node.word, distance, 0, w.part});
    // Nothing further than one edit beyond the best is worth showing.
    w.limit = std::min(w.limit, distance + w.beyond);
  }
  if (least > w.limit || depth >= kDeepest) return;
  visit_children(w, node, depth);
}

// The children of `node`, at `depth`: first the one that holds the typed
// letter there, whose words are likely the nearest, so that the limit falls
// early and prunes the rest.  The words found are the same in any order: a
// branch is left only when no word below it can come within the limit, and
// the limit only falls.
void visit_children(Walk& w, const TrieNode& node, std::size_t depth) {
  const TrieNode* children = w.lexicon->nodes.data() + node.first_child;
  std::uint32_t likely = node.child_count;
  if (depth < w.typed.size()) {
    const char next = w.typed[depth];
    for (std::uint32_t i = 0; i < node.child_count; ++i)
      if (children[i].letter == next) {
        likely = i;
        visit(w, children[i], depth + 1);
        break;
      }
  }
  for (std::uint32_t i = 0; i < node.child_count; ++i)
    if (i != likely) visit(w, children[i], depth + 1);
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
  lx.built_rarity.assign(lx.words.size(), kUnknownRarity);
  lx.built_nodes.clear();
  lx.built_nodes.reserve(lx.words.size() * 3);
  lx.built_nodes.push_back(TrieNode{});
  build(lx, 0, 0, lx.words.size(), 0);
  lay_out_words(lx);
  lx.words = {};
  view_built(lx);
}

void add_further_words(Lexicon& lx, const std::string& list) {
  auto further = std::make_unique<Lexicon>();
  add_word_list(*further, list);
  std::erase_if(further->words,
                [&](const std::string& w) { return find_word(lx, w) != std::string_view::npos; });
  if (further->words.empty()) return;
  finish_lexicon(*further);
  if (lx.has_rarity) {
    // The further words are few: each is looked for in the data's words.
    for (std::size_t i = 0; i < word_count(*further); ++i)
      further->built_rarity[i] = rarity_of(lx, word_at(*further, i));
    further->has_rarity = true;
  }
  lx.further = std::move(further);
}

std::size_t add_rarity(Lexicon& lx, const std::string& data) {
  std::size_t used = 0;
  std::size_t i = 0;
  std::size_t next = 0;  // the first word not yet passed
  const std::size_t count = word_count(lx);
  if (lx.built_rarity.size() != count) return 0;  // a lexicon read from an index has its rarity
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
    if (next > 0 && !less_bytes(word_at(lx, next - 1), word)) next = 0;
    while (next < count && next % 64 != 0 && less_bytes(word_at(lx, next), word)) ++next;
    if (next < count && less_bytes(word_at(lx, next), word))
      next = first_not_before(lx, next, word);
    if (next == count || word_at(lx, next) != word) continue;
    std::size_t k = next++;
    std::uint8_t r = std::uint8_t(level < kUnknownRarity ? level : kUnknownRarity - 1);
    if (lx.built_rarity[k] == kUnknownRarity || r < lx.built_rarity[k]) lx.built_rarity[k] = r;
    ++used;
  }
  if (used > 0) lx.has_rarity = true;
  return used;
}

namespace {

// Walks the lexicon's trie and then its further words' with the walk's
// limits as they stand.
void walk_lexicon(Walk& w, const Lexicon& lx) {
  const Lexicon* parts[2] = {&lx, lx.further.get()};
  for (std::uint8_t part = 0; part < 2; ++part) {
    const Lexicon* p = parts[part];
    if (p == nullptr || p->nodes.empty()) continue;
    w.lexicon = p;
    w.part = part;
    visit_children(w, p->nodes[0], 0);
  }
}

const Lexicon& part_of(const Lexicon& lx, const Candidate& c) {
  return c.part == 0 ? lx : *lx.further;
}

bool is_vowel(char c) { return c == 'a' || c == 'e' || c == 'i' || c == 'o' || c == 'u'; }

// A candidate of two words: the run cut at `cut`, each side a word.
struct Split {
  std::size_t cut;
  int score;
};

// Whether `part`, one side of a cut, may stand as a word of its own; what
// it adds to the cut's score, and whether it is a joining word.
bool part_cost(const Lexicon& lx, std::string_view part, std::size_t passed_length, int* cost,
               bool* joining) {
  if (part.size() == 1) {
    *cost = 0;
    *joining = true;
    return kOneLetterWords.find(part[0]) != std::string_view::npos;
  }
  std::size_t at = find_word(lx, part);
  if (at == std::string_view::npos || part.size() == passed_length) return false;
  std::uint8_t r = lx.has_rarity ? lx.rarity[at] : kUnknownRarity;
  *joining = r < kJoiningWord;
  *cost = (lx.has_rarity ? kSplitRarityWeight * rarity_cost(r) : 0) +
          (part.size() == 2 && !*joining ? kShortPart : 0);
  return true;
}

// Every cut of the typed run into two words of the lexicon's own, with its
// score on the scale of the single words' scores.
std::vector<Split> splits_of(const Lexicon& lx, std::string_view word, std::size_t passed_length) {
  std::vector<Split> out;
  for (std::size_t cut = 1; cut < word.size(); ++cut) {
    if (cut == word.size() - 1) break;  // a single letter only first
    if (cut == 1 && word[0] == 'a' && is_vowel(word[1])) continue;
    int left = 0, right = 0;
    bool left_joins = false, right_joins = false;
    if (!part_cost(lx, word.substr(0, cut), passed_length, &left, &left_joins) ||
        !part_cost(lx, word.substr(cut), passed_length, &right, &right_joins))
      continue;
    int score = kBlankLeftOut + left + right;
    if (!left_joins) score += right_joins ? kJoiningWordSecond : kNoJoiningWord;
    out.push_back({cut, score});
  }
  return out;
}

}  // namespace

Suggestions suggest(const Lexicon& lx, std::string_view word, std::size_t limit) {
  Suggestions out;
  if (limit == 0 || lx.nodes.empty() || word.empty()) return out;
  // A dictionary made before its words were kept whole holds the longer
  // ones by their first 16 bytes, as the checker reads them: an entry of
  // exactly 16 bytes may be such a word cut short, so it is never offered
  // for a longer one.
  bool long_word = word.size() > kLongestCut;
  if (word.size() > kLongestSearched) return out;
  std::vector<Candidate> found;
  Walk w{&lx, 0, word, kNearEnough, kBeyondBest, found, long_word ? kLongestCut : 0,
         {}, {}, {}, {}, {}, {}, {}, {}};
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
  // The row of the empty prefix is worked out whole.
  w.band_lo[0] = 0;
  w.band_hi[0] = int(word.size());
  // One walk, its limit lowered to one edit beyond the best word found as it
  // goes.
  w.limit = kNearEnough;
  walk_lexicon(w, lx);
  // Where no word is that near, a wider walk: more than three edits, and
  // further beyond the best.
  if (found.empty()) {
    w.beyond = kBeyondBestWhenFew;
    w.limit = kFar;
    walk_lexicon(w, lx);
  }
  bool typed_apostrophe = word.find('\'') != std::string_view::npos;
  // Those found before a nearer one lowered the limit.
  std::erase_if(found, [&](const Candidate& c) { return c.distance > w.limit; });
  for (Candidate& c : found) {
    const Lexicon& part = part_of(lx, c);
    c.score = c.distance;
    if (!typed_apostrophe && word_at(part, std::size_t(c.word)).find('\'') != std::string::npos)
      c.score += kApostropheAdded;
    if (part.has_rarity) c.score += kRarityWeight * rarity_cost(part.rarity[std::size_t(c.word)]);
  }
  std::sort(found.begin(), found.end(), [&](const Candidate& a, const Candidate& b) {
    if (a.score != b.score) return a.score < b.score;
    if (a.distance != b.distance) return a.distance < b.distance;
    if (a.part != b.part) return a.part < b.part;
    return a.word < b.word;
  });
  // The two-word candidates take their places among the single words by
  // score, a single word first where the two are equal; none comes in that
  // the walk would have left out for being too far beyond the best.
  std::vector<Split> splits = splits_of(lx, word, long_word ? kLongestCut : 0);
  std::sort(splits.begin(), splits.end(),
            [](const Split& a, const Split& b) { return a.score < b.score; });
  const int reach = found.empty() ? kNearEnough : found[0].score + kBeyondBest;
  std::size_t next_split = 0;
  for (std::size_t i = 0; out.size() < limit;) {
    bool split_left = next_split < splits.size() && splits[next_split].score <= reach;
    if (split_left && (i == found.size() || splits[next_split].score < found[i].score)) {
      std::size_t cut = splits[next_split++].cut;
      out.push_back(std::string(word.substr(0, cut)) + " " + std::string(word.substr(cut)));
    } else if (i < found.size()) {
      out.emplace_back(word_at(part_of(lx, found[i]), std::size_t(found[i].word)));
      ++i;
    } else {
      break;
    }
  }
  return out;
}

std::vector<Suggestions> suggest_all(const Lexicon& lx, const std::vector<std::string>& words,
                                     std::size_t limit) {
  std::vector<Suggestions> out(words.size());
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
