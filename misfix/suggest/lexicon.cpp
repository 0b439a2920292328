#include "misfix/suggest/lexicon.h"

#include <algorithm>

#include "common/byteorder.h"
#include "common/textfile.h"
#include "unicode/words.h"

namespace misfix {

using namespace telvarn;

namespace {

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

// How common the lexicon's data says `word` is.
std::uint8_t rarity_of(const Lexicon& lx, std::string_view word) {
  std::size_t i = find_word(lx, word);
  return i == std::string_view::npos ? kUnknownRarity : lx.rarity[i];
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

}  // namespace misfix
