// What the host makes of its command line, before it touches anything: it
// behaves like any Linux program (--help, --version, a usage line for what
// it does not know).
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace vorn {

struct CommandLine {
  enum class Action { run, help, version, usage_error };
  Action action = Action::run;
  bool headless = false;
  bool print_address = false;  // also with a window, for automation
  std::string unknown;         // the first argument not understood, for usage_error
};

CommandLine parse_command_line(const std::vector<std::string_view>& arguments);

// The text for --help; its first line is the usage line.
std::string help_text();
std::string usage_line();

}  // namespace vorn
