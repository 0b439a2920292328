#include "misfix/suggest/suggest.h"

#include <algorithm>
#include <atomic>
#include <system_error>
#include <thread>

#include "misfix/suggest/costs.h"
#include "misfix/suggest/splits.h"

namespace misfix {

namespace {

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
  // The profile's tables are read here, into the walk's own for this word,
  // and never by a cell.
  const LanguageProfile& profile = *lx.profile;
  for (int letter = 0; letter < kLetterKinds; ++letter)
    w.left_out[letter] = letter < kProfileLetters ? profile.left_out[letter] : kLeftOut;
  for (std::size_t j = 0; j < word.size(); ++j) {
    w.typed_bits[j] = letter_bit(word[j]);
    w.insertion[j] = insertion(word[j], j >= 1 ? word[j - 1] : 0) + (j == 0 ? kFirstLetter : 0);
    for (int letter = 0; letter < kLetterKinds; ++letter) {
      int s = letter == kBeyondAscii ? kEdit : substitution(profile, letter_of(letter), word[j]);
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

}  // namespace misfix
