// The words of a document's prose as the markup filters leave it, for the
// measure of identifiers: "skip" skips them (misfix's way), "whole" keeps
// each as one word, "parts" keeps it cut at its capitals and underscores.
// Prints the document's words folded to lower case, one a line: runs of
// ASCII letters of 2 or more, cut to 16, as the checker looks them up.
//
//   markup_words skip|whole|parts FILE
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

#include "markup/markup.h"

namespace {

bool letter(char c) { return (c | 0x20) >= 'a' && (c | 0x20) <= 'z'; }

void print_words(const std::string& text, bool cut_at_capitals) {
  for (std::size_t i = 0; i < text.size();) {
    if (!letter(text[i])) {
      ++i;
      continue;
    }
    std::string w;
    w.push_back(text[i++]);
    while (i < text.size() && letter(text[i])) {
      bool capital = text[i] >= 'A' && text[i] <= 'Z';
      bool after_small = text[i - 1] >= 'a' && text[i - 1] <= 'z';
      if (cut_at_capitals && capital && after_small) break;
      w.push_back(text[i++]);
    }
    if (w.size() < 2) continue;
    if (w.size() > 16) w.resize(16);
    for (char& c : w) c = char(c | 0x20);
    std::cout << w << '\n';
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) return 2;
  std::string how = argv[1];
  std::ifstream in(argv[2], std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  std::string doc = bytes.str();
  markup::Identifiers ids = how == "skip" ? markup::Identifiers::kSkipped : markup::Identifiers::kKept;
  std::string masked = markup::mask_skipped(doc, markup::prose_ranges(doc, markup::mode_for_name(argv[2]), ids));
  print_words(masked, how == "parts");
  return 0;
}
