// The time of each word's suggestions, on the thread that runs it: for
// bench/suggest's slowest words and one-core throughput without the rest of
// a run.  Reads a dictionary, optionally its rarity data, and words one a
// line; prints the total CPU time, the number of words, and the slowest
// words with their times in microseconds.
//
//   suggest_clock DICTIONARY [RARITY|-] WORDS [SLOWEST]
#include <time.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "misfix/suggest/suggest.h"

namespace {

std::string slurp(const char* path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

double thread_seconds() {
  timespec t;
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: suggest_clock DICTIONARY RARITY|- WORDS [SLOWEST]\n");
    return 2;
  }
  misfix::Lexicon lx;
  misfix::add_word_list(lx, slurp(argv[1]));
  misfix::finish_lexicon(lx);
  if (std::string(argv[2]) != "-") misfix::add_rarity(lx, slurp(argv[2]));
  std::istringstream list(slurp(argv[3]));
  std::vector<std::string> words;
  for (std::string w; std::getline(list, w);)
    if (!w.empty()) words.push_back(w);
  std::size_t slowest = argc > 4 ? std::size_t(std::atoi(argv[4])) : 10;
  std::vector<std::pair<double, std::string>> times;
  double total = 0;
  for (const std::string& w : words) {
    double start = thread_seconds();
    auto s = misfix::suggest(lx, w, 10);
    double took = thread_seconds() - start;
    total += took;
    times.emplace_back(took, w);
  }
  std::sort(times.rbegin(), times.rend());
  std::printf("words %zu cpu %.3f s per-second %.0f\n", words.size(), total,
              double(words.size()) / total);
  for (std::size_t i = 0; i < slowest && i < times.size(); ++i)
    std::printf("%.0f us %s\n", times[i].first * 1e6, times[i].second.c_str());
  return 0;
}
