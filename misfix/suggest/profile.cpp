#include "misfix/suggest/profile.h"

#include "misfix/suggest/costs.h"

namespace misfix {

namespace {

// How English is misspelled, beyond what costs.h says of every language.
// A letter left out is the most common slip, a vowel above all.  (The costs
// were tuned on codespell's pairs, never on the held-out set bench/suggest
// also scores.)
constexpr int kLeftOutE = 45;
constexpr int kLeftOutVowel = 45;
static_assert(kLeastLeftOut <= kLeftOutE && kLeastLeftOut <= kLeftOutVowel,
              "no letter left out costs less");
constexpr int kVowelForVowel = 50;
constexpr int kSoundAlike = 70;
constexpr int kKeyNeighbour = 80;

// Letters next to each other on a QWERTY keyboard.
constexpr std::array<const char*, 26> kNeighbours = {
    "qwsz",  "vghn", "xdfv", "serfcx", "wsdr",  "drtgvc", "ftyhbv", "gyujnb", "ujko",
    "huikmn", "jiolm", "kop",  "njk",   "bhjm",  "iklp",   "ol",     "wa",     "edft",
    "awedxz", "rfgy", "yhji", "cfgb",  "qase",  "zsdc",   "tghu",   "asx"};

// Pairs that stand for one another in spelling by sound.
constexpr std::array<const char*, 12> kSoundPairs = {"cs", "ck", "kq", "sz", "iy", "gj",
                                                     "fv", "mn", "td", "bp", "cq", "xz"};

constexpr std::string_view kVowels = "aeiouy";

LanguageProfile make_english() {
  LanguageProfile p;
  p.name = "English";
  auto& t = p.substitution;
  for (int a = 0; a < kProfileLetters; ++a)
    for (int b = 0; b < kProfileLetters; ++b) t[a][b] = a == b ? 0 : kEdit;
  auto lower = [&](char a, char b, int cost) {
    int x = a - 'a', y = b - 'a';
    if (t[x][y] > cost) t[x][y] = t[y][x] = std::uint8_t(cost);
  };
  for (int a = 0; a < kProfileLetters; ++a)
    for (const char* q = kNeighbours[a]; *q != 0; ++q) lower(char('a' + a), *q, kKeyNeighbour);
  for (const char* pair : kSoundPairs) lower(pair[0], pair[1], kSoundAlike);
  for (char v : kVowels)
    for (char w : kVowels)
      if (v != w) lower(v, w, kVowelForVowel);
  for (int a = 0; a < kProfileLetters; ++a) {
    char c = char('a' + a);
    p.left_out[a] = std::uint8_t(c == 'e'                                            ? kLeftOutE
                                 : c == 'a' || c == 'i' || c == 'o' || c == 'u' ? kLeftOutVowel
                                                                                  : kLeftOut);
  }
  p.one_letter_words = "ai";
  p.article = 'a';
  p.article_not_before = "aeiou";
  return p;
}

}  // namespace

const LanguageProfile& english_profile() {
  static const LanguageProfile profile = make_english();
  return profile;
}

}  // namespace misfix
