// Fuzzes the word scanner: the checker's scan loop (end-of-file test, then
// next word) over a text file, against a model that applies the scanner's
// rules step by step to the bytes in memory; beside it the step-by-step path
// alone, through a buffer as large, takes the same words and consumes the
// same bytes as the scan that takes the usual word eight bytes at a time.
//
// Input: byte 0 picks the buffer size, the rest is the source file.
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/memfile.h"
#include "spelling/scanner.h"

using namespace telvarn;

namespace {

bool model_letter(unsigned char& c) {
  if (c >= 'a' && c <= 'z') return true;
  if (c >= 'A' && c <= 'Z') {
    c = static_cast<unsigned char>(c + 0x20);
    return true;
  }
  return false;
}

// Next word, in its two phases: find the first letter, then extend the word
// while letters (and an apostrophe with the letter after it) fit.
std::string model_next_word(fuzz::TextModel& m) {
  unsigned char c = m.read_char();
  bool in_word = model_letter(c);
  while (!in_word) {
    if (m.eof()) return "";
    c = m.read_char();
    in_word = model_letter(c);
  }
  std::string word(1, char(c));
  for (;;) {
    c = m.read_char();
    if (model_letter(c)) {
      if (word.size() < kMaxWordLength) word += char(c);
      else in_word = false;
    } else if (c == '\'') {
      if (!m.eof()) {
        unsigned char d = m.read_char();
        if (model_letter(d) && word.size() < kMaxWordLength - 1) {
          word += '\'';
          word += char(d);
        } else {
          in_word = false;
        }
      }
    } else {
      in_word = false;
    }
    if (!in_word || m.eof()) return word;
  }
}

int g_file = -1;
int g_step_file = -1;  // its own file, as a read moves the file position
unsigned char g_buffer[4096];
unsigned char g_step_buffer[4096];

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  if (g_file < 0) g_file = fuzz::memfile("source");
  std::size_t buffer_size = data[0] < 0xF0 ? 1 + data[0] % 64 : sizeof g_buffer;
  fuzz::TextModel m{std::string(reinterpret_cast<const char*>(data + 1), size - 1)};
  fuzz::lay(g_file, m.bytes);
  if (g_step_file < 0) g_step_file = fuzz::memfile("steps");
  fuzz::lay(g_step_file, m.bytes);

  TextFile f;
  fuzz::attach_reader(f, g_file, g_buffer, buffer_size);
  TextFile steps;
  fuzz::attach_reader(steps, g_step_file, g_step_buffer, buffer_size);
  Word w;
  Word by_steps;
  while (!at_eof(f)) {
    if (m.eof()) fuzz::fail("end of text too late");
    next_word(f, w);
    std::string expected = model_next_word(m);
    if (std::string(w.view()) != expected) fuzz::fail("word");
    if (error_pending()) fuzz::fail("error");
    if (at_eof(steps)) fuzz::fail("steps: end of text too early");
    next_word_by_steps(steps, by_steps);
    if (by_steps.view() != w.view()) fuzz::fail("steps: word");
  }
  if (!m.eof()) fuzz::fail("end of text too early");
  if (!at_eof(steps)) fuzz::fail("steps: end of text too late");
  return 0;
}
