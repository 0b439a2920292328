// dictmake: turns a word list into a dictionary the checker can use.
//
//   dictmake [-o output] [input]
//
// Reads one word a line, a line ended by a CR, an LF or a CR LF as everywhere
// in the suite, in any case and any order (standard input when there is no
// input), and writes each word once,
// in byte order, with CR LF line ends and a Ctrl-Z after the last, to
// standard output or the output file.  Each entry is a word as misfix reads
// one in a document (unicode/words.h): letters of any script, folded, whole
// however long; the checker reads the same entries by their first 16 bytes.
// A line that is no such word is dropped, and the number dropped is said.  A hunspell dictionary, NAME.dic with NAME.aff
// beside it, is expanded first with unmunch, so that every form its affix
// rules allow is a word.
//
// A Linux tool (tool/messages.h): names are host paths, used as they stand;
// messages go to standard error as "dictmake: ...", status 0 when the
// dictionary is written, 2 on any trouble, 203 when memory runs out.  An output file is
// replaced as every file of the suite is (common/replace.h): written beside
// its place, it takes the name only once it is complete, so a failure never
// leaves a dictionary of that name half written; it keeps the old file's
// owner, mode and attributes, and a symbolic link is written through.
#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/byteorder.h"
#include "common/replace.h"
#include "common/textfile.h"
#include "spelling/scanner.h"
#include "tool/messages.h"
#include "tool/options.h"
#include "unicode/words.h"

using namespace telvarn;

namespace {

constexpr std::size_t kInputBufferSize = 65536;
constexpr std::size_t kOutputBufferSize = 65536;
constexpr std::string_view kHunspellWords = ".dic";
constexpr std::string_view kHunspellAffixes = ".aff";
constexpr const char* kExpander = "unmunch";
// The name under which the expander reads the .dic that it is given.
constexpr const char* kExpanderInput = "/dev/stdin";
constexpr std::string_view kByteOrderMark = "\xef\xbb\xbf";
constexpr std::string_view kUsage = "usage: dictmake [-o output] [input]";
constexpr std::string_view kHelp =
    "Usage: dictmake [-o output] [input]\n"
    "Turns a word list (one word a line, LF, CR or CR LF line ends, any case,\n"
    "any order, UTF-8) into a dictionary for telvarn and misfix: each word\n"
    "once, folded (Unicode case folding, composed form), whole however long,\n"
    "in byte order, with CR LF line ends and a Ctrl-Z at the end.  Lines that\n"
    "are not one word of letters are dropped and counted.  A hunspell\n"
    "dictionary NAME.dic with NAME.aff beside it is expanded with unmunch\n"
    "(package hunspell-tools).  Reads standard input when input is missing.\n"
    "\n"
    "  -o, --output=output  write the dictionary to output, not standard output\n"
    "      --help           show this help and exit\n"
    "      --version        show the version and exit\n"
    "\n"
    "Exit status: 0 when the dictionary is written, 2 on trouble.\n";
constexpr std::string_view kVersion = "dictmake " TELVARN_VERSION "\n";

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

// A bad command line: what is wrong with it (none when the usage says
// it), then the usage.
[[noreturn]] void usage_error(std::string_view problem) {
  if (!problem.empty()) write_message(problem);
  write_message(kUsage);
  exit_in_trouble();
}

// The error check of this program: a failure of `doing` on the file `name`
// (standard input when it is empty) ends the run, named with its cause.
void check_or_end(std::string_view doing, const std::string& name) {
  int e = open_result();
  if (e == 0) return;
  std::string subject = std::string(doing) + " " + (name.empty() ? "standard input" : name);
  write_message(failure_text(subject, e));
  exit_in_trouble();
}

// A long option is named as its argument writes it, a letter as "-o".
std::string_view as_written(const Argument& a) {
  return a.long_option ? a.written : std::string_view(a.spelled);
}

enum : int { kHelpCode = 256, kVersionCode };

constexpr OptionRule kOptions[] = {
    {'o', "output", true},
    {kHelpCode, "help", false},
    {kVersionCode, "version", false},
};

// An option taken into `o`; --help and --version are answered at once.
void take_option(Options& o, const Argument& a) {
  switch (a.code) {
    case 'o':
      o.output = a.value;
      break;
    case kHelpCode:
      print_and_exit(kHelp);
    case kVersionCode:
      print_and_exit(kVersion);
  }
}

// At most one input, and not an empty name.
Options with_input(Options o, const std::vector<std::string_view>& inputs) {
  if (inputs.size() > 1 || (inputs.size() == 1 && inputs[0].empty())) usage_error("");
  if (!inputs.empty()) o.input = inputs[0];
  return o;
}

Options read_options(int argc, char** argv) {
  CommandLine line;
  start_command_line(line, argc, argv, kOptions, LongNames::kUniqueStart);
  Options o;
  std::vector<std::string_view> inputs;
  for (;;) {
    Argument a = next_argument(line);
    switch (a.kind) {
      case ArgumentKind::kEnd:
        return with_input(o, inputs);
      case ArgumentKind::kOption:
        take_option(o, a);
        break;
      case ArgumentKind::kOperand:
        inputs.push_back(a.value);
        break;
      case ArgumentKind::kMissingValue:
        usage_error("option needs an argument: " + std::string(as_written(a)));
      case ArgumentKind::kUnknown:
      case ArgumentKind::kUnwantedValue:
        usage_error("unknown option: " + std::string(as_written(a)));
    }
  }
}

// The entry of a line, or "" when it is none: one word of misfix's
// (letters of any script, the marks after them, single apostrophes between
// letters, at least two letters), folded, whole however long.
std::string word_entry(std::string_view line) {
  if (!misfix::is_one_word(line)) return {};
  return misfix::folded(line);
}

// The checker looks a long word up by its first 16 bytes, and a word it
// cuts between an apostrophe and the letter after it by the 15 letters
// before the apostrophe: for such an entry that form is kept too, so that
// the checker finds every word it found when the dictionary held the
// words as it cuts them.
std::string checker_form_of_cut(std::string_view entry) {
  if (entry.size() <= kMaxWordLength || entry[kMaxWordLength - 1] != char(kApostrophe)) return {};
  for (std::size_t i = 0; i < kMaxWordLength; ++i)
    if (static_cast<unsigned char>(entry[i]) >= 0x80) return {};  // no word of the checker's
  return std::string(entry.substr(0, kMaxWordLength - 1));
}

// One line's entries, or one more dropped line; an empty line is neither.
void take_line(std::string& line, Words& words) {
  if (!line.empty()) {
    std::string entry = word_entry(line);
    if (entry.empty()) {
      ++words.dropped;
    } else {
      std::string cut = checker_form_of_cut(entry);
      if (!cut.empty()) words.entries.push_back(std::move(cut));
      words.entries.push_back(std::move(entry));
    }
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
  check_or_end("cannot open", dic);
  std::string lines;
  bool first = true;
  read_lines(in, [&](const std::string& line) {
    if (first && !is_count_line(line)) lines += "1\n";
    first = false;
    lines += line;
    lines += '\n';
  });
  if (first) lines += "1\n";  // no line at all
  check_or_end("cannot read", dic);
  close(in);
  check_or_end("cannot read", dic);
  return lines;
}

// The words of a hunspell dictionary with every affix rule applied, as
// unmunch writes them.
void read_expanded(const std::string& dic, const std::string& aff, Words& words) {
  Handle lines;
  if (int e = plat_memory_file(dic_for_expander(dic), &lines)) {
    set_error(e);
    check_or_end("cannot read", dic);
  }
  Handle h;
  int child;
  int e = plat_start_reader({kExpander, kExpanderInput, aff}, lines, &h, &child);
  plat_close(lines);  // the expander has its own
  if (e == kErrFileNotFound) {
    write_message(dic + " is a hunspell dictionary, and expanding it needs " + kExpander +
                  ", which is not installed (Debian package hunspell-tools)");
    exit_in_trouble();
  }
  if (e != 0) {
    write_message(failure_text(std::string("cannot start ") + kExpander, e));
    exit_in_trouble();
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
    write_message(std::string(kExpander) + " failed on " + dic + " (status " +
                  std::to_string(status) + ")");
    exit_in_trouble();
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
  check_or_end("cannot open", o.input);
  read_words(in, words);
  check_or_end("cannot read", o.input);
  close(in);
  check_or_end("cannot read", o.input);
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
  check_or_end("cannot write", "standard output");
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
  check_or_end("cannot write", name);
}

void write_dictionary(const Options& o, const Words& words) {
  std::string bytes = dictionary_bytes(words);
  if (o.output.empty()) {
    write_to_standard_output(bytes);
    return;
  }
  // The program's name goes into the name of a new output left beside its
  // place by a run that was killed; the next run clears it.
  Replacement w = replace_file(o.output, bytes, tool_name(), nullptr);
  switch (w.outcome) {
    case Replaced::kDone:
      return;
    case Replaced::kNotRegular:
      write_into_stream(o.output, bytes);
      return;
    case Replaced::kNotKept:
      write_message(failure_text("cannot write " + o.output + ": cannot keep " + w.what, w.error));
      exit_in_trouble();
    case Replaced::kNotDurable:
      write_message(
          failure_text("wrote " + o.output + ", but cannot sync its directory", w.error));
      exit_in_trouble();
    case Replaced::kChanged:  // none of these without the output as it was read
    case Replaced::kChangedMeanwhile:
    case Replaced::kNotLookedAfter:
    case Replaced::kFailed:
      break;
  }
  set_error(w.error);
  check_or_end("cannot write", o.output);
}

}  // namespace

int main(int argc, char** argv, char** envp) {
  start_tool("dictmake", argc, argv, envp);
  Options options = read_options(argc, argv);
  Words words;
  read_input(options, words);
  sort_words(words);
  write_dictionary(options, words);
  if (words.dropped > 0)
    write_message(std::to_string(words.dropped) + (words.dropped == 1 ? " line" : " lines") +
                  " dropped: not words the checker can match");
  exit_after_output(kExitClean);
}
