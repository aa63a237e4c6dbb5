/*
 * Checks the parser with a table of argument lists and expected results, then the address flag and
 * the start of the help text separately.
 */
#include "app/command_line.h"

#include <gtest/gtest.h>

namespace vorn {
namespace {

using Action = CommandLine::Action;

TEST(CommandLine, KnowsItsOptionsAndRefusesTheRest) {
  struct Case {
    std::vector<std::string_view> arguments;
    Action action;
    bool headless;
    std::string unknown;
  };
  // The mixed rows pin down the order rules: "-h" hides the "--bogus" after it, and "--headless"
  // stays set although "--verbose" then makes the line a usage error.
  const Case cases[] = {
      {{}, Action::run, false, ""},
      {{"--headless"}, Action::run, true, ""},
      {{"--print-address", "--headless"}, Action::run, true, ""},
      {{"--help"}, Action::help, false, ""},
      {{"-h", "--bogus"}, Action::help, false, ""},
      {{"--version"}, Action::version, false, ""},
      {{"-V"}, Action::version, false, ""},
      {{"--headless", "--verbose"}, Action::usage_error, true, "--verbose"},
      {{"lecture.mp3"}, Action::usage_error, false, "lecture.mp3"},
      {{"--help=1"}, Action::usage_error, false, "--help=1"},
  };
  for (const Case& c : cases) {
    const CommandLine line = parse_command_line(c.arguments);
    EXPECT_EQ(line.action, c.action) << c.arguments.size();
    EXPECT_EQ(line.headless, c.headless);
    EXPECT_EQ(line.unknown, c.unknown);
  }
  EXPECT_TRUE(parse_command_line({"--print-address"}).print_address);
  EXPECT_FALSE(parse_command_line({"--headless"}).print_address);
  // The added newline makes sure the usage text is the whole first line, not just a prefix of it.
  EXPECT_TRUE(help_text().starts_with(usage_line() + "\n"));
}

}  // namespace
}  // namespace vorn
