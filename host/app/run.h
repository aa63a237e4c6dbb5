#pragma once

#include <vector>

#include "app/command.h"

namespace vorn {

// The whole life of the host process; returns its exit code. Test hosts add
// commands of their own through `extra_commands`.
int run(int argc, char** argv, std::vector<CommandSpec> extra_commands = {});

}  // namespace vorn
