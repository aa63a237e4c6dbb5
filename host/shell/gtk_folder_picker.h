// The system folder picker, opened over `parent` (may be null).
#pragma once

#include <gtk/gtk.h>

#include <atomic>
#include <optional>
#include <string>

#include "core/error.h"

namespace vorn::shell {

// Blocks the calling thread (never the event loop's) until the user picks a
// folder or cancels; gives up when `exiting` is set. "shell.unavailable".
Result<std::optional<std::string>> pick_folder_over(GtkWidget* parent, const std::string& title,
                                                    const std::optional<std::string>& start,
                                                    const std::atomic<bool>& exiting);

}  // namespace vorn::shell
