// dictmake: turns a word list into a dictionary the checker can use.
//
//   dictmake [-o output] [input]
//
// Reads one word a line, a line ended by a CR, an LF or a CR LF as everywhere
// in the suite, in any case and any order (standard input when there is no
// input), and writes each word once,
// in byte order, with CR LF line ends and a Ctrl-Z after the last, to
// standard output or the output file.  Each entry is the word as the checker makes it
// out of a document; a line that can never be such a word is dropped, and
// the number dropped is said.  A hunspell dictionary, NAME.dic with NAME.aff
// beside it, is expanded first with unmunch, so that every form its affix
// rules allow is a word.
//
// A Linux tool: names are host paths, used as they stand; messages go to
// standard error as "dictmake: ...", status 0 when the dictionary is
// written, 2 on any trouble, 203 when memory runs out.  An output file is
// replaced as every file of the suite is (common/replace.h): written beside
// its place, it takes the name only once it is complete, so a failure never
// leaves a dictionary of that name half written; it keeps the old file's
// owner, mode and attributes, and a symbolic link is written through.
#include <getopt.h>

#include <algorithm>
#include <cstdint>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "common/byteorder.h"
#include "common/replace.h"
#include "common/textfile.h"
#include "spelling/scanner.h"

using namespace telvarn;

namespace {

constexpr int kTrouble = 2;
constexpr std::size_t kInputBufferSize = 65536;
constexpr std::size_t kOutputBufferSize = 65536;
// The checker never looks up a shorter word.
constexpr std::size_t kShortestWord = 2;
constexpr std::string_view kHunspellWords = ".dic";
constexpr std::string_view kHunspellAffixes = ".aff";
constexpr const char* kExpander = "unmunch";
// The name under which the expander reads the .dic that it is given.
constexpr const char* kExpanderInput = "/dev/stdin";
constexpr std::string_view kByteOrderMark = "\xef\xbb\xbf";
// The name in the new output's name beside its place, left there only by a
// run that was killed, and cleared by the next.
constexpr std::string_view kWriter = "dictmake";

// Static on purpose: the buffers need no allocation and no room on the stack.
unsigned char g_input_buffer[kInputBufferSize];
unsigned char g_output_buffer[kOutputBufferSize];

struct Options {
  std::string input;   // empty: standard input
  std::string output;  // empty: standard output
};

struct Words {
  std::vector<std::string> entries;
  std::uint64_t dropped = 0;
};

// One message line on standard error.
template <class... Items>
void tell(const Items&... items) {
  write(std_err(), "dictmake: ", items..., "\n");
  clear_error();  // a message that cannot be shown stops nothing
}

[[noreturn]] void give_up() { plat_exit(kTrouble); }

// The error check of this program: the message, naming the cause, then the
// trouble status.
void check_or_give_up(const char* doing, const std::string& name) {
  int e = open_result();
  if (e == 0) return;
  tell(doing, " ", name.empty() ? std::string("standard input") : name, ": ",
       plat_failure_text(e));
  give_up();
}

[[noreturn]] void show_help() {
  for (std::string_view line :
       {"Usage: dictmake [-o output] [input]",
        "Turns a word list (one word a line, LF, CR or CR LF line ends, any case,",
        "any order) into a dictionary for telvarn: each word once, folded to lower",
        "case, in byte order, with CR LF line ends and a Ctrl-Z at the end.",
        "Words longer than 16 letters are kept as telvarn looks them up; lines",
        "that telvarn can never match are dropped and counted.  A hunspell",
        "dictionary NAME.dic with NAME.aff beside it is expanded with unmunch",
        "(package hunspell-tools).  Reads standard input when input is missing.",
        "",
        "  -o, --output=output  write the dictionary to output, not standard output",
        "      --help           show this help and exit",
        "      --version        show the version and exit",
        "",
        "Exit status: 0 when the dictionary is written, 2 on trouble."}) {
    write(std_out(), line, "\n");
  }
  halt();
}

Options take_options(int argc, char** argv) {
  enum { kHelp = 256, kVersion };
  static const option kLong[] = {{"output", required_argument, nullptr, 'o'},
                                 {"help", no_argument, nullptr, kHelp},
                                 {"version", no_argument, nullptr, kVersion},
                                 {nullptr, 0, nullptr, 0}};
  Options o;
  opterr = 0;
  for (;;) {
    int c = getopt_long(argc, argv, ":o:", kLong, nullptr);
    if (c == -1) break;
    switch (c) {
      case 'o':
        o.output = optarg;
        break;
      case kHelp:
        show_help();
      case kVersion:
        write(std_out(), "dictmake " TELVARN_VERSION "\n");
        halt();
      case ':':
        tell("option needs an argument: ", argv[optind - 1]);
        tell("usage: dictmake [-o output] [input]");
        give_up();
      default:
        tell("unknown option: ", argv[optind - 1]);
        tell("usage: dictmake [-o output] [input]");
        give_up();
    }
  }
  if (argc - optind > 1) {
    tell("usage: dictmake [-o output] [input]");
    give_up();
  }
  if (optind < argc) {
    o.input = argv[optind];
    if (o.input.empty()) {
      tell("usage: dictmake [-o output] [input]");
      give_up();
    }
  }
  return o;
}

// The entry the checker looks up for a line, or "" when it looks up none:
// letters (folded) with single apostrophes between letters, at least two
// characters; of a longer word its first 16 characters, less an apostrophe
// left at the end, as the scanner cuts a word that does not fit.
std::string checker_entry(std::string_view line) {
  std::string word;
  unsigned char previous = kApostrophe;
  for (unsigned char c : line) {
    if (c == kApostrophe) {
      if (previous == kApostrophe) return {};
    } else if (!letter_test(c)) {
      return {};
    }
    word += char(c);
    previous = c;
  }
  if (previous == kApostrophe || word.size() < kShortestWord) return {};
  if (word.size() > kMaxWordLength) {
    word.resize(kMaxWordLength);
    if (word.back() == char(kApostrophe)) word.pop_back();
  }
  return word;
}

// One line's entry, or one more dropped line; an empty line is neither.
void take_line(std::string& line, Words& words) {
  if (!line.empty()) {
    std::string entry = checker_entry(line);
    if (entry.empty()) ++words.dropped;
    else words.entries.push_back(std::move(entry));
  }
  line.clear();
}

// Reads the lines of `in` up to its end of text (a Ctrl-Z or the physical
// end), handing each to `take` without its line end: a CR, an LF, or a CR
// with an LF after it each end one line.  The last line may have no line
// end.  Stops at the first failure, which stays pending.
template <class Take>
void read_lines(TextFile& in, Take take) {
  std::string line;
  bool after_cr = false;
  for (;;) {
    bool end = at_eof(in);
    if (error_pending()) return;
    if (end) break;
    unsigned char c = read_char(in);
    if (c == kLF && after_cr) {  // the second half of a CR LF
      after_cr = false;
      continue;
    }
    after_cr = c == kCR;
    if (c == kCR || c == kLF) {
      take(line);
      line.clear();
    } else {
      line += char(c);
    }
  }
  if (!line.empty()) take(line);
}

void read_words(TextFile& in, Words& words) {
  read_lines(in, [&](std::string& line) { take_line(line, words); });
}

bool is_hunspell_dictionary(const std::string& name, std::string* affixes) {
  if (name.size() <= kHunspellWords.size() || !name.ends_with(kHunspellWords)) return false;
  *affixes = name.substr(0, name.size() - kHunspellWords.size()) + std::string(kHunspellAffixes);
  Handle h;
  if (plat_open_host_not_directory(*affixes, &h) != 0) return false;
  plat_close(h);
  return true;
}

// True for the line that a hunspell dictionary starts with, the count of its
// words: digits, perhaps with blanks around them, and perhaps the UTF-8
// byte-order mark before it all.
bool is_count_line(std::string_view line) {
  if (line.starts_with(kByteOrderMark)) line.remove_prefix(kByteOrderMark.size());
  auto blank = [](char c) { return c == ' ' || c == '\t'; };
  while (!line.empty() && blank(line.front())) line.remove_prefix(1);
  while (!line.empty() && blank(line.back())) line.remove_suffix(1);
  if (line.empty()) return false;
  for (char c : line)
    if (c < '0' || c > '9') return false;
  return true;
}

// The .dic as unmunch is given it: its lines, each ended by an LF, after a
// count line when its own first line is none.  unmunch takes the first line
// for the count and never reads it as a word, so a .dic that starts with a
// word would lose it.
std::string dic_for_expander(const std::string& dic) {
  TextFile in;
  open_read_host(in, dic, g_input_buffer);
  check_or_give_up("cannot open", dic);
  std::string lines;
  bool first = true;
  read_lines(in, [&](const std::string& line) {
    if (first && !is_count_line(line)) lines += "1\n";
    first = false;
    lines += line;
    lines += '\n';
  });
  if (first) lines += "1\n";  // no line at all
  check_or_give_up("cannot read", dic);
  close(in);
  check_or_give_up("cannot read", dic);
  return lines;
}

// The words of a hunspell dictionary with every affix rule applied, as
// unmunch writes them.
void read_expanded(const std::string& dic, const std::string& aff, Words& words) {
  Handle lines;
  if (int e = plat_memory_file(dic_for_expander(dic), &lines)) {
    set_error(e);
    check_or_give_up("cannot read", dic);
  }
  Handle h;
  int child;
  int e = plat_start_reader({kExpander, kExpanderInput, aff}, lines, &h, &child);
  plat_close(lines);  // the expander has its own
  if (e == kErrFileNotFound) {
    tell(dic, " is a hunspell dictionary, and expanding it needs ", kExpander,
        ", which is not installed (Debian package hunspell-tools)");
    give_up();
  }
  if (e != 0) {
    tell("cannot start ", kExpander, ": ", plat_failure_text(e));
    give_up();
  }
  TextFile in;
  attach_handle(in, h, FileMode::kReading, kExpander, g_input_buffer);
  read_words(in, words);
  // Whatever is left unread, so that the expander is never stuck on a full
  // pipe.
  while (!error_pending() && refill(in)) {
  }
  int read_error = open_result();
  close(in);
  int status = 0;
  if (plat_wait_child(child, &status) != 0 || status != 0 || read_error != 0) {
    tell(kExpander, " failed on ", dic, " (status ", std::to_string(status), ")");
    give_up();
  }
}

void read_input(const Options& o, Words& words) {
  std::string affixes;
  if (is_hunspell_dictionary(o.input, &affixes)) {
    read_expanded(o.input, affixes, words);
    return;
  }
  TextFile in;
  if (o.input.empty()) open_read(in, "", g_input_buffer);
  else open_read_host(in, o.input, g_input_buffer);
  check_or_give_up("cannot open", o.input);
  read_words(in, words);
  check_or_give_up("cannot read", o.input);
  close(in);
  check_or_give_up("cannot read", o.input);
}

void sort_words(Words& words) {
  std::sort(words.entries.begin(), words.entries.end(),
            [](const std::string& a, const std::string& b) { return less_bytes(a, b); });
  words.entries.erase(std::unique(words.entries.begin(), words.entries.end()),
                      words.entries.end());
}

// The dictionary as a file holds it: each entry and CR LF, then a Ctrl-Z.
std::string dictionary_bytes(const Words& words) {
  std::size_t size = 1;
  for (const std::string& entry : words.entries) size += entry.size() + 2;
  std::string bytes;
  bytes.reserve(size);
  for (const std::string& entry : words.entries) {
    bytes += entry;
    bytes += char(kCR);
    bytes += char(kLF);
  }
  bytes += char(kCtrlZ);
  return bytes;
}

void write_to_standard_output(const std::string& bytes) {
  TextFile out;
  open_write(out, "", {}, g_output_buffer);
  put_bytes(out, bytes.data(), bytes.size());
  close(out);
  check_or_give_up("cannot write", "standard output");
}

// An output that is no regular file (a device, a FIFO, a terminal, as
// /dev/stdout may be) takes the bytes as standard output does.
void write_into_stream(const std::string& name, const std::string& bytes) {
  Handle h = kNoHandle;
  int e = plat_open_write_stream(name, &h);
  if (e == 0) e = plat_write(h, bytes.data(), bytes.size());
  if (h != kNoHandle) {
    int c = plat_close(h);
    if (e == 0) e = c;
  }
  set_error(e);
  check_or_give_up("cannot write", name);
}

void write_dictionary(const Options& o, const Words& words) {
  std::string bytes = dictionary_bytes(words);
  if (o.output.empty()) {
    write_to_standard_output(bytes);
    return;
  }
  Replacement w = replace_file(o.output, bytes, kWriter, nullptr);
  switch (w.outcome) {
    case Replaced::kDone:
      return;
    case Replaced::kNotRegular:
      write_into_stream(o.output, bytes);
      return;
    case Replaced::kNotKept:
      tell("cannot write ", o.output, ": cannot keep ", w.what, ": ", plat_failure_text(w.error));
      give_up();
    case Replaced::kNotDurable:
      tell("wrote ", o.output, ", but cannot sync its directory: ", plat_failure_text(w.error));
      give_up();
    case Replaced::kChanged:
    case Replaced::kFailed:
      break;
  }
  set_error(w.error);
  check_or_give_up("cannot write", o.output);
}

}  // namespace

int main(int argc, char** argv, char** envp) {
  start_program(argc, argv, envp);
  Options options = take_options(argc, argv);
  Words words;
  try {
    read_input(options, words);
    sort_words(words);
    write_dictionary(options, words);
  } catch (const std::bad_alloc&) {
    tell("out of memory");
    plat_exit(kErrNoMemory);
  }
  if (words.dropped > 0)
    tell(std::to_string(words.dropped), words.dropped == 1 ? " line" : " lines",
        " dropped: not words the checker can match");
  halt();
}
