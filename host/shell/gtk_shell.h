#pragma once

#include <memory>

#include "shell/shell.h"

namespace vorn::shell {

// nullptr when GTK cannot open a display.
std::unique_ptr<Shell> make_gtk_shell();

}  // namespace vorn::shell
