/*
 * Turns the argument list into a CommandLine in one pass from left to right. Flags accumulate,
 * while help, version or an unknown argument ends the pass at once, so the first of these decides
 * the action.
 */
#include "app/command_line.h"

namespace vorn {

// The list must not include the program name, which would be taken as unknown. Matching is exact:
// "--help=1" is a usage error. With "-h --bogus" the result is help; with "--bogus -h" it is a
// usage error naming "--bogus".
CommandLine parse_command_line(const std::vector<std::string_view>& arguments) {
  CommandLine line;
  for (const std::string_view argument : arguments) {
    if (argument == "--headless") {
      line.headless = true;
    } else if (argument == "--print-address") {
      line.print_address = true;
    } else if (argument == "--help" || argument == "-h") {
      line.action = CommandLine::Action::help;
      return line;
    } else if (argument == "--version" || argument == "-V") {
      line.action = CommandLine::Action::version;
      return line;
    } else {
      line.action = CommandLine::Action::usage_error;
      // Copied into a string, so the result does not depend on the caller's argument storage.
      line.unknown = argument;
      return line;
    }
  }
  return line;
}

std::string usage_line() {
  return "usage: vorn [--headless] [--print-address] [--help] [--version]";
}

std::string help_text() {
  return usage_line() +
         "\n\n"
         "Follow lectures live: captions and translations of what the microphone or the\n"
         "computer plays, and every lecture kept in a folder tree of your own.\n\n"
         "  --headless   serve the interface without opening a window and print its\n"
         "               address (also the case when there is no display)\n"
         "  --print-address\n"
         "               print the interface's address, with its access token, on\n"
         "               standard output when a window opens too (for automation)\n"
         "  -h, --help   show this text\n"
         "  -V, --version\n"
         "               show the version\n\n"
         "Environment: VORN_DATA_DIR sets the folder for logs, settings and caches.\n";
}

}  // namespace vorn
