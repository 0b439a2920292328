#include "tool/options.h"

namespace telvarn {

namespace {

// The leading "-" has getopt hand out each operand in its place (as the
// option 1) whatever the environment asks; the ":" has it report a missing
// value as ':' and print nothing itself.
constexpr std::string_view kInOrderQuietly = "-:";
constexpr int kOperandCode = 1;
constexpr int kLongOnly = 256;  // codes from here on are no letters

bool is_long_option(const char* argument) {
  return argument[0] == '-' && argument[1] == '-' && argument[2] != '\0';
}

const OptionRule* rule_named(const CommandLine& line, std::string_view name) {
  for (const OptionRule& s : line.rules)
    if (s.long_name != nullptr && name == s.long_name) return &s;
  return nullptr;
}

const OptionRule* rule_of(const CommandLine& line, int code) {
  for (const OptionRule& s : line.rules)
    if (s.code == code) return &s;
  return nullptr;
}

Argument operand(std::string_view value) {
  Argument a;
  a.kind = ArgumentKind::kOperand;
  a.value = value;
  return a;
}

Argument option_found(const CommandLine& line, int code) {
  Argument a;
  a.kind = ArgumentKind::kOption;
  a.code = code;
  const OptionRule* rule = rule_of(line, code);
  if (rule != nullptr && rule->takes_value && optarg != nullptr) a.value = optarg;
  return a;
}

// What getopt_long made of the long option at argv[at].
Argument long_option_read(const CommandLine& line, int at, int code) {
  std::string_view written = line.argv[at];
  std::string_view spelled = written.substr(0, written.find('='));
  Argument a = option_found(line, code);
  if (line.long_names == LongNames::kWholeOnly && rule_named(line, spelled.substr(2)) == nullptr)
    a.kind = ArgumentKind::kUnknown;
  else if (code == ':')
    a.kind = ArgumentKind::kMissingValue;
  else if (code == '?')  // optopt names the option given a value; 0: none is known by that name
    a.kind = optopt != 0 ? ArgumentKind::kUnwantedValue : ArgumentKind::kUnknown;
  a.spelled = std::string(spelled);
  a.written = written;
  a.long_option = true;
  return a;
}

// What getopt_long made of a letter of the group at argv[at].
Argument short_option_read(CommandLine& line, int at, int code) {
  line.in_group = optind == at;  // getopt moves on once the group's last letter is read
  Argument a = option_found(line, code);
  if (code == '?' || code == ':') {
    a.kind = code == '?' ? ArgumentKind::kUnknown : ArgumentKind::kMissingValue;
    a.code = 0;
    a.spelled = std::string{'-', char(optopt)};
  } else {
    a.spelled = std::string{'-', char(code)};
  }
  a.written = line.argv[at];
  return a;
}

}  // namespace

void start_command_line(CommandLine& line, int argc, char** argv,
                        std::span<const OptionRule> rules, LongNames long_names) {
  line = CommandLine{};
  line.argc = argc;
  line.argv = argv;
  line.long_names = long_names;
  line.rules.assign(rules.begin(), rules.end());
  line.letters = kInOrderQuietly;
  for (const OptionRule& s : rules) {
    if (s.code < kLongOnly) {
      line.letters += char(s.code);
      if (s.takes_value) line.letters += ':';
    }
    if (s.long_name != nullptr)
      line.long_options.push_back(
          {s.long_name, s.takes_value ? required_argument : no_argument, nullptr, s.code});
  }
  line.long_options.push_back({nullptr, 0, nullptr, 0});
  opterr = 0;
  optind = 0;  // getopt starts afresh
}

Argument next_argument(CommandLine& line) {
  if (line.options_ended) {
    if (line.next_operand >= line.argc) return {};
    return operand(line.argv[line.next_operand++]);
  }
  int at = optind == 0 ? 1 : optind;  // the argument getopt reads from next
  bool long_form = !line.in_group && at < line.argc && is_long_option(line.argv[at]);
  int code =
      getopt_long(line.argc, line.argv, line.letters.c_str(), line.long_options.data(), nullptr);
  if (code == -1) {  // "--", or no argument left: what remains is operands
    line.options_ended = true;
    line.next_operand = optind;
    return next_argument(line);
  }
  if (code == kOperandCode) {
    line.in_group = false;
    return operand(optarg);
  }
  return long_form ? long_option_read(line, at, code) : short_option_read(line, at, code);
}

}  // namespace telvarn
