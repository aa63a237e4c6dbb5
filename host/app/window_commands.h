#pragma once

#include <vector>

#include "app/command.h"
#include "app/services.h"

namespace vorn {

// main_show, main_hide, quit_ack, app_quit.
std::vector<CommandSpec> window_commands(const Services& services);

}  // namespace vorn
