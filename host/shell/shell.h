// The desktop shell as the rest of the host sees it: the main window, the
// folder picker and the event loop. GTK/WebKit is one implementation; the
// headless shell, which leaves the page to any browser, is the other.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "core/error.h"

namespace vorn::shell {

enum class WindowKind { main, floating };

struct Rgb {
  std::uint8_t red = 0;
  std::uint8_t green = 0;
  std::uint8_t blue = 0;
};

class Shell {
 public:
  virtual ~Shell() = default;

  // Creates the main window on `page_url` (not shown yet) and fits it to its
  // monitor. `on_destroyed` runs on the event-loop thread when it goes away.
  virtual Result<void> create_main_window(const std::string& page_url,
                                          std::function<void()> on_destroyed) = 0;

  // Any thread. Un-minimises and shows; "window.main_missing" without a window.
  virtual Result<void> show_main() = 0;
  // Any thread. "window.focus_failed" when the window could not take focus.
  virtual Result<void> focus_main() = 0;
  // Any thread. Hides the main window; false when there is none or it failed.
  virtual bool hide_main() = 0;

  // Any thread. The colour a window shows behind its page, so that a dark
  // page does not flash white while it loads or repaints; kept for a window
  // that does not exist yet.
  virtual void set_background(WindowKind window, Rgb color) = 0;

  // Blocks the calling thread (never the event loop's) until the user picks a
  // folder (its path) or cancels (nullopt). "shell.unavailable" without a desktop.
  virtual Result<std::optional<std::string>> pick_folder(
      const std::string& title, const std::optional<std::string>& start) = 0;

  // Runs on the thread that created the shell until request_exit().
  virtual void run_event_loop() = 0;
  // Any thread.
  virtual void request_exit() = 0;
};

}  // namespace vorn::shell
