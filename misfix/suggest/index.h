// The suggestion index: a lexicon built once and kept in a file, then
// read at every run that wants suggestions instead of built again.
//
// The index is kept in the user's cache ($XDG_CACHE_HOME/telvarn/, else
// ~/.cache/telvarn/), one file for each dictionary, named after the
// dictionary's path.  Its key says which words it was built from: the
// dictionary's contents (their checksum and size, taken from the bytes the
// run has read anyway) and the rarity data's (their checksum, from the bytes
// read at every run that wants suggestions).  The rules
// of the index, each with the test that holds it (tests/misfix/
// suggest_index_test.cpp):
//
//   1. An index whose key is not the dictionary's and the rarity data's as
//      read now is built again: the dictionary changed by dictupdate, by
//      another program that keeps its size and times, or copied over
//      (TheIndexFollowsTheDictionary); the data edited keeping its size and
//      times, or unreadable when the index was built
//      (TheIndexFollowsTheRarityDatasContents).  The key is of contents, not
//      of names and times, which a file system may keep through an edit.
//      The data (1.3 MB installed) is read for its checksum through one
//      64 KB buffer: 1.02 to 1.06 times the time of the letter's run without
//      it, where a copy of the data, every page a fault, took 1.33 times.
//   2. An index is trusted only when its header, its size, the checksum of
//      its body and the shape of its trie all check out; a file cut short,
//      changed in any byte or of another format is built again and written
//      anew (ACorruptIndexIsNeverTrusted).
//   3. The index is written as a new file renamed over the old one
//      (replace_file): a reader finds the old index or the new, and two runs
//      that build it at once both succeed (TwoRunsBuildingAtOnceBothSucceed).
//   4. Where it cannot be written (no cache directory, a full disk), the run
//      goes on with the lexicon it built, as fast as without an index
//      (AnUnwritableCacheStillSuggests).
//   5. A run reads the index whole into memory of its own, and never maps
//      it: a mapped file cut short under a run (a cache cleaner, a restore,
//      a cp over it) kills the run at its next look (SIGBUS), and one written
//      over changes the trie that rule 2 checked; the pipe and the server
//      keep their lexicon for hours.  The copy costs little more than the
//      mapping did, as rule 2's checksum reads every page at the load
//      anyway: `misfix -l` on the sample letter with the default dictionary
//      (a 5 MB index) takes 1.12 times as long as with the mapping (about
//      4.5 ms against 4.0, the median ratio of 100 alternating pairs), the
//      block taken in huge pages; in ordinary pages, every one a fault at
//      its first write, 1.55 times (AChangeToTheIndexNeverReachesARunThatReadIt).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "misfix/suggest/lexicon.h"

namespace misfix {

// What an index was built from.
struct IndexKey {
  std::uint64_t words_checksum = 0;  // of the dictionary's bytes
  std::uint64_t words_size = 0;
  std::uint64_t data_key = 0;        // of the rarity data's bytes; 0: none
};

// A checksum of `n` bytes in four lanes side by side, fast enough to check
// a whole index and the dictionary's bytes at every run that maps one.
std::uint64_t index_checksum(const unsigned char* p, std::size_t n);

// The rarity data's part of an index's key, from the data's bytes: their
// checksum taken a piece at a time, so that a run that reads its index
// checksums the data file through one small buffer (rarity_key_of_file)
// instead of holding a copy of it.  Never 0, which stands for no data.
std::uint64_t rarity_key(std::string_view data);
// The same of the file at `host_path`, read in pieces; false when it cannot
// be read to its end.
bool rarity_key_of_file(const std::string& host_path, std::uint64_t* key);

// The bytes of the index file of a finished lexicon (its own words only).
std::string index_bytes(const Lexicon& lexicon, const IndexKey& key);

// Takes a lexicon from the bytes of an index file: true, with `lexicon`
// viewing them, when they are an index of this format with `key` whose every
// check passes; false, `lexicon` untouched, otherwise.
bool view_index(Lexicon& lexicon, const unsigned char* bytes, std::size_t size,
                const IndexKey& key);

// The lexicon from the index file at `path` when it holds one for `key`,
// viewing a copy of the file's bytes that the lexicon keeps (rule 5).
bool load_index(Lexicon& lexicon, const std::string& path, const IndexKey& key);

// Writes the index of `lexicon` to `path`, making the directories on the
// way; false when it cannot be written, which costs only the next run's time.
// A cache directory where a private file may not go (common/xdg.h) is
// said in *refusal.
bool keep_index(const Lexicon& lexicon, const std::string& path, const IndexKey& key,
                std::string* refusal);

// The file that keeps the index of the dictionary at `dictionary_path`, in
// the cache directory `cache_home`; empty when there is no cache directory.
std::string index_path(const std::string& cache_home, const std::string& dictionary_path);

}  // namespace misfix
