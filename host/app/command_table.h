#pragma once

#include <vector>

#include "app/command.h"
#include "app/services.h"

namespace vorn {

// Every command of the bridge, by name, with its arguments, run mode and body.
std::vector<CommandSpec> command_table(const Services& services);

// Facilities the page uses directly (folder picker, version, relayed window
// events); asked only for names the command table does not have.
std::vector<CommandSpec> shell_facilities(const Services& services);

}  // namespace vorn
