#include "misfix/suggest/index.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <vector>

#include "common/checksum.h"
#include "common/platform.h"
#include "common/replace.h"
#include "common/xdg.h"
#include "tool/messages.h"

namespace misfix {

using namespace telvarn;

namespace {

static_assert(std::endian::native == std::endian::little,
              "an index file holds its numbers little-endian, as they are in memory");

constexpr char kMagic[8] = {'T', 'V', 'S', 'U', 'G', 'I', 'D', 'X'};
// Raised whenever the layout or the meaning of any field changes, so that an
// index of another version is built again, never read.
constexpr std::uint32_t kVersion = 3;
constexpr std::uint32_t kHasRarity = 1;

// The head of an index file; the body follows it: the nodes, where each
// word starts (one more than there are words), the rarity of each word, the
// words' bytes.
struct IndexHeader {
  char magic[8];
  std::uint32_t version;
  std::uint32_t flags;
  std::uint64_t words_checksum;
  std::uint64_t words_size;
  std::uint64_t data_key;
  std::uint32_t node_count;
  std::uint32_t word_count;
  std::uint32_t text_bytes;
  std::uint32_t spare;
  std::uint64_t body_checksum;
};
static_assert(sizeof(IndexHeader) == 64, "the header is laid out without padding");

// The checksum of the body: four lanes of 8-byte words mixed side by side,
// so that the check of an index read at a run costs a fraction of building it.
}  // namespace

std::uint64_t index_checksum(const unsigned char* p, std::size_t n) {
  std::uint64_t lane[4] = {0x9e3779b97f4a7c15u, 0xc2b2ae3d27d4eb4fu, 0x165667b19e3779f9u,
                           0x27d4eb2f165667c5u};
  std::size_t i = 0;
  for (; i + 32 <= n; i += 32)
    for (int k = 0; k < 4; ++k) {
      std::uint64_t w;
      std::memcpy(&w, p + i + 8 * k, 8);
      lane[k] = (lane[k] ^ w) * 0xff51afd7ed558ccdu;
      lane[k] ^= lane[k] >> 29;
    }
  Checksum rest;
  for (std::uint64_t l : lane) mix(rest, l);
  add_bytes(rest, p + i, n - i);
  mix(rest, n);
  return checksum_value(rest);
}

namespace {

// The rarity data is checksummed in pieces of this size, each with
// index_checksum, the pieces' sums mixed in order.
constexpr std::size_t kRarityPiece = std::size_t{1} << 16;

}  // namespace

std::uint64_t rarity_key(std::string_view data) {
  Checksum pieces;
  const auto* p = reinterpret_cast<const unsigned char*>(data.data());
  for (std::size_t at = 0; at < data.size(); at += kRarityPiece)
    mix(pieces, index_checksum(p + at, std::min(kRarityPiece, data.size() - at)));
  mix(pieces, data.size());
  return checksum_value(pieces) | 1;
}

bool rarity_key_of_file(const std::string& host_path, std::uint64_t* key) {
  Handle h = kNoHandle;
  if (plat_open_host_any(host_path, &h) != 0) return false;
  std::vector<unsigned char> piece(kRarityPiece);
  Checksum pieces;
  std::uint64_t size = 0;
  bool read = true;
  for (bool end = false; read && !end;) {
    // Each piece whole, but the last, so that the pieces are those of
    // rarity_key however the reads come.
    std::size_t got = 0;
    while (read && got < piece.size()) {
      std::size_t n = 0;
      read = plat_read(h, piece.data() + got, piece.size() - got, &n) == 0;
      if (n == 0) break;
      got += n;
    }
    end = got < piece.size();
    if (got > 0) mix(pieces, index_checksum(piece.data(), got));
    size += got;
  }
  read = plat_close(h) == 0 && read;
  mix(pieces, size);
  *key = checksum_value(pieces) | 1;
  return read;
}

namespace {

std::uint64_t body_size(std::uint64_t nodes, std::uint64_t words, std::uint64_t text) {
  return nodes * sizeof(TrieNode) + (words + 1) * sizeof(std::uint32_t) + words + text;
}

// Every child after its parent and within the nodes, every word a word:
// a walk of the trie stays inside the file and ends.
bool trie_in_shape(std::span<const TrieNode> nodes, std::uint32_t words) {
  // One pass with no branch to take, in whole numbers the compiler can work
  // on several nodes at a time, so that the check of a large index costs
  // little beside reading it.  A node is out of shape where it has children
  // that do not all come after it within the nodes, or names a word that is
  // none (-1, no word, wraps to 0; any other below 0 to beyond every word).
  std::uint32_t out_of_shape = 0;
  const std::uint64_t count = nodes.size();
  for (std::size_t i = 0; i < nodes.size(); ++i) {
    const TrieNode& n = nodes[i];
    const std::uint64_t first = n.first_child;
    const std::uint64_t end = first + n.child_count;
    const std::uint32_t has_children = n.child_count != 0;
    const std::uint32_t misplaced = (first <= i) | (end > count);
    const std::uint32_t bad_word = std::uint32_t(n.word) + 1u > words;
    out_of_shape |= (has_children & misplaced) | bad_word;
  }
  return out_of_shape == 0;
}

bool starts_in_order(std::span<const std::uint32_t> starts, std::uint32_t text_bytes) {
  if (starts.front() != 0 || starts.back() != text_bytes) return false;
  // No branch in the loop, as in the trie's check.
  std::uint32_t out_of_order = 0;
  for (std::size_t i = 1; i < starts.size(); ++i) out_of_order |= starts[i] < starts[i - 1];
  return out_of_order == 0;
}

}  // namespace

std::string index_bytes(const Lexicon& lx, const IndexKey& key) {
  IndexHeader h{};
  std::memcpy(h.magic, kMagic, sizeof kMagic);
  h.version = kVersion;
  h.flags = lx.has_rarity ? kHasRarity : 0;
  h.words_checksum = key.words_checksum;
  h.words_size = key.words_size;
  h.data_key = key.data_key;
  h.node_count = std::uint32_t(lx.nodes.size());
  h.word_count = std::uint32_t(word_count(lx));
  h.text_bytes = std::uint32_t(lx.text.size());
  std::string out(sizeof h, '\0');
  out.reserve(sizeof h + body_size(h.node_count, h.word_count, h.text_bytes));
  auto append = [&](const void* p, std::size_t n) {
    out.append(static_cast<const char*>(p), n);
  };
  append(lx.nodes.data(), lx.nodes.size_bytes());
  append(lx.word_starts.data(), lx.word_starts.size_bytes());
  append(lx.rarity.data(), lx.rarity.size_bytes());
  append(lx.text.data(), lx.text.size_bytes());
  h.body_checksum = index_checksum(reinterpret_cast<const unsigned char*>(out.data()) + sizeof h,
                                  out.size() - sizeof h);
  std::memcpy(out.data(), &h, sizeof h);
  return out;
}

bool view_index(Lexicon& lx, const unsigned char* bytes, std::size_t size, const IndexKey& key) {
  IndexHeader h;
  if (bytes == nullptr || size < sizeof h) return false;
  std::memcpy(&h, bytes, sizeof h);
  if (std::memcmp(h.magic, kMagic, sizeof kMagic) != 0 || h.version != kVersion ||
      (h.flags & ~kHasRarity) != 0 || h.spare != 0)
    return false;
  if (h.words_checksum != key.words_checksum || h.words_size != key.words_size ||
      h.data_key != key.data_key)
    return false;
  if (h.node_count == 0 || h.word_count == UINT32_MAX ||
      size - sizeof h != body_size(h.node_count, h.word_count, h.text_bytes))
    return false;
  const unsigned char* body = bytes + sizeof h;
  if (index_checksum(body, size - sizeof h) != h.body_checksum) return false;
  std::span<const TrieNode> nodes(reinterpret_cast<const TrieNode*>(body), h.node_count);
  body += nodes.size_bytes();
  std::span<const std::uint32_t> starts(reinterpret_cast<const std::uint32_t*>(body),
                                        std::size_t(h.word_count) + 1);
  body += starts.size_bytes();
  std::span<const std::uint8_t> rarity(body, h.word_count);
  body += rarity.size_bytes();
  std::span<const char> text(reinterpret_cast<const char*>(body), h.text_bytes);
  if (!trie_in_shape(nodes, h.word_count) || !starts_in_order(starts, h.text_bytes)) return false;
  lx.nodes = nodes;
  lx.word_starts = starts;
  lx.rarity = rarity;
  lx.text = text;
  lx.has_rarity = (h.flags & kHasRarity) != 0;
  return true;
}

namespace {

// The whole of the index file at `path`, read into a block of the run's
// own: false when there is no file of ours there, or it cannot be read
// whole.  What happens to the file after this (cut short by a cache cleaner,
// written over by a restore) never reaches the copy.
bool read_index_file(const std::string& path, IndexCopy& copy) {
  Handle h = kNoHandle;
  if (path.empty() || plat_open_own_file(path, &h) != 0) return false;
  std::int64_t length = 0;
  bool whole = plat_size(h, &length) == 0 && length >= std::int64_t(sizeof(IndexHeader)) &&
               std::uint64_t(length) <= SIZE_MAX / 2;
  if (whole) {
    copy.data = static_cast<unsigned char*>(plat_allocate_zeroed(std::size_t(length)));
    copy.size = copy.data != nullptr ? std::size_t(length) : 0;
    whole = copy.data != nullptr;
  }
  for (std::size_t got = 0; whole && got < copy.size;) {
    std::size_t n = 0;
    whole = plat_read(h, copy.data + got, copy.size - got, &n) == 0 && n > 0;
    got += n;
  }
  plat_close(h);
  return whole;
}

}  // namespace

bool load_index(Lexicon& lx, const std::string& path, const IndexKey& key) {
  IndexCopy copy;
  if (!read_index_file(path, copy)) return false;
  if (!view_index(lx, copy.data, copy.size, key)) return false;
  lx.index_copy = std::move(copy);
  return true;
}

bool keep_index(const Lexicon& lx, const std::string& path, const IndexKey& key,
                std::string* refusal) {
  refusal->clear();
  if (path.empty()) return false;
  if (xdg_make_private_directory(plat_directory_of(path), refusal) != 0) return false;
  Replacement r = replace_private_file(path, index_bytes(lx, key), tool_name(), nullptr);
  return r.outcome == Replaced::kDone || r.outcome == Replaced::kNotDurable;
}

std::string index_path(const std::string& cache_home, const std::string& dictionary_path) {
  if (cache_home.empty()) return {};
  std::string real;
  if (plat_real_path(dictionary_path, &real) != 0) real = dictionary_path;
  std::uint64_t h = checksum_of(reinterpret_cast<const unsigned char*>(real.data()), real.size());
  static const char digits[] = "0123456789abcdef";
  std::string name = "suggest-";
  for (int shift = 60; shift >= 0; shift -= 4) name += digits[(h >> shift) & 15];
  return cache_home + "/telvarn/" + name + ".idx";
}

}  // namespace misfix
