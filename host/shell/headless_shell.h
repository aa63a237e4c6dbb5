#pragma once

#include <memory>

#include "shell/shell.h"

namespace vorn::shell {

// No windows: the page runs in whatever browser opens the printed address,
// and that browser tab stands in for the main window.
std::unique_ptr<Shell> make_headless_shell();

}  // namespace vorn::shell
