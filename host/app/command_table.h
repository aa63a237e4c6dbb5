// Every name the page can invoke, each in one row of command_table.cpp.
#pragma once

#include <vector>

#include "app/command.h"

namespace vorn {

// The commands of the bridge: name, arguments, run mode and body.
std::vector<CommandSpec> command_table();

// Facilities the page uses directly (folder picker, version, relayed window
// events, the host WebSocket client); asked only for names the command table
// does not have.
std::vector<CommandSpec> shell_facilities();

}  // namespace vorn
