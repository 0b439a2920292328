// The command-line reader of the Linux tools: each argument vector, read to
// its end, gives exactly the events listed.
#include "tool/options.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using telvarn::Argument;
using telvarn::ArgumentKind;
using telvarn::LongNames;
using telvarn::OptionRule;

constexpr int kJson = 256;
constexpr int kHelp = 257;

const OptionRule kRules[] = {
    {'l', "list", false},
    {'n', "suggestions", true},
    {'d', "dictionary", true},
    {kJson, "json", false},
    {kHelp, "help", false},
};

// One event, written short: "l" an option without value, "n=5" one with its
// value, "@doc" an operand, "?-x" unknown, ":-n" a missing value, "!--list"
// an unwanted value.
std::string event(const Argument& a) {
  auto name = [](int code) {
    if (code == kJson) return std::string("json");
    if (code == kHelp) return std::string("help");
    return std::string(1, char(code));
  };
  switch (a.kind) {
    case ArgumentKind::kOption:
      return a.code == 'n' || a.code == 'd' ? name(a.code) + "=" + std::string(a.value)
                                            : name(a.code);
    case ArgumentKind::kOperand: return "@" + std::string(a.value);
    case ArgumentKind::kUnknown: return "?" + a.spelled;
    case ArgumentKind::kMissingValue: return ":" + a.spelled;
    case ArgumentKind::kUnwantedValue: return "!" + a.spelled;
    case ArgumentKind::kEnd: return "end";
  }
  return "";
}

// The events of reading `args` (after the program name) until the end or
// the first bad option.
std::vector<std::string> events(std::vector<std::string> args, LongNames names) {
  args.insert(args.begin(), "prog");
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  telvarn::CommandLine line;
  telvarn::start_command_line(line, int(args.size()), argv.data(), kRules, names);
  std::vector<std::string> seen;
  for (;;) {
    Argument a = telvarn::next_argument(line);
    seen.push_back(event(a));
    if (a.kind != ArgumentKind::kOption && a.kind != ArgumentKind::kOperand) break;
  }
  return seen;
}

struct Case {
  std::vector<std::string> args;
  std::vector<std::string> whole_only;    // long names written whole only
  std::vector<std::string> unique_start;  // empty: the same
};

TEST(CommandLine, EveryFormReadAsGetoptReadsIt) {
  const Case cases[] = {
      {{}, {"end"}, {}},
      {{"doc"}, {"@doc", "end"}, {}},
      {{"-l", "doc"}, {"l", "@doc", "end"}, {}},
      {{"doc", "-l", "alt"}, {"@doc", "l", "@alt", "end"}, {}},
      // Grouped letters, a value joined, a value as the next argument.
      {{"-ll", "-n5"}, {"l", "l", "n=5", "end"}, {}},
      {{"-ln5", "doc"}, {"l", "n=5", "@doc", "end"}, {}},
      {{"-ln", "5", "doc"}, {"l", "n=5", "@doc", "end"}, {}},
      {{"-n", "-l"}, {"n=-l", "end"}, {}},
      {{"-n", ""}, {"n=", "end"}, {}},
      {{"-nld"}, {"n=ld", "end"}, {}},
      {{"-ldx", "doc"}, {"l", "d=x", "@doc", "end"}, {}},
      // Long options: a value after "=", or as the next argument.
      {{"--suggestions=5", "--list"}, {"n=5", "l", "end"}, {}},
      {{"--suggestions", "5", "doc"}, {"n=5", "@doc", "end"}, {}},
      {{"--dictionary="}, {"d=", "end"}, {}},
      {{"--dictionary", "--list"}, {"d=--list", "end"}, {}},
      {{"--json", "--help"}, {"json", "help", "end"}, {}},
      // "--" ends the options; "-" and "" are operands.
      {{"--", "-l", "--json"}, {"@-l", "@--json", "end"}, {}},
      {{"-l", "--"}, {"l", "end"}, {}},
      {{"-", "", "-l"}, {"@-", "@", "l", "end"}, {}},
      {{"a", "--", "--", "b"}, {"@a", "@--", "@b", "end"}, {}},
      // Bad options.
      {{"-x"}, {"?-x"}, {}},
      {{"-lx", "doc"}, {"l", "?-x"}, {}},
      {{"-xl"}, {"?-x"}, {}},
      {{"-l-"}, {"l", "?--"}, {}},
      {{"-l:"}, {"l", "?-:"}, {}},
      {{"doc", "-n"}, {"@doc", ":-n"}, {}},
      {{"-ln"}, {"l", ":-n"}, {}},
      {{"--nope"}, {"?--nope"}, {}},
      {{"--nope=1"}, {"?--nope"}, {}},
      {{"--=1"}, {"?--"}, {}},
      {{"--list=1"}, {"!--list"}, {}},
      {{"--json="}, {"!--json"}, {}},
      {{"--dictionary"}, {":--dictionary"}, {}},
      // A start of a long name: unknown, or the option it names alone.
      {{"--js", "doc"}, {"?--js"}, {"json", "@doc", "end"}},
      {{"--sug=3"}, {"?--sug"}, {"n=3", "end"}},
      {{"--dic", "x"}, {"?--dic"}, {"d=x", "end"}},
      {{"--li=1"}, {"?--li"}, {"!--li"}},
      {{"--sug"}, {"?--sug"}, {":--sug"}},
  };
  for (const Case& c : cases) {
    std::string shown;
    for (const std::string& a : c.args) shown += " '" + a + "'";
    EXPECT_EQ(events(c.args, LongNames::kWholeOnly), c.whole_only) << shown;
    EXPECT_EQ(events(c.args, LongNames::kUniqueStart),
              c.unique_start.empty() ? c.whole_only : c.unique_start)
        << shown;
  }
}

// The environment that asks getopt to stop at the first operand changes
// nothing, and a second reading starts afresh.
TEST(CommandLine, NoEnvironmentChangesTheRules) {
  ::setenv("POSIXLY_CORRECT", "1", 1);
  std::vector<std::string> got = events({"doc", "-ln5", "alt"}, LongNames::kWholeOnly);
  ::unsetenv("POSIXLY_CORRECT");
  EXPECT_EQ(got, (std::vector<std::string>{"@doc", "l", "n=5", "@alt", "end"}));
  EXPECT_EQ(events({"-lx"}, LongNames::kWholeOnly), (std::vector<std::string>{"l", "?-x"}));
  EXPECT_EQ(events({"-l", "doc"}, LongNames::kWholeOnly),
            (std::vector<std::string>{"l", "@doc", "end"}));
}

// A bad option is named as written, and the whole argument it came in is
// kept for the messages that show it.
TEST(CommandLine, ABadOptionKeepsTheArgumentItCameIn) {
  std::vector<std::string> args = {"prog", "--nope=1", "-lx"};
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  telvarn::CommandLine line;
  telvarn::start_command_line(line, 3, argv.data(), kRules, LongNames::kUniqueStart);
  Argument a = telvarn::next_argument(line);
  EXPECT_EQ(a.kind, ArgumentKind::kUnknown);
  EXPECT_EQ(a.spelled, "--nope");
  EXPECT_EQ(a.written, "--nope=1");
  EXPECT_TRUE(a.long_option);
  EXPECT_EQ(event(telvarn::next_argument(line)), "l");
  a = telvarn::next_argument(line);
  EXPECT_EQ(a.spelled, "-x");
  EXPECT_EQ(a.written, "-lx");
  EXPECT_FALSE(a.long_option);
}

}  // namespace
