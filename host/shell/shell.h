// The desktop shell as the rest of the host sees it: the main window, the
// captions ("floating") window, the tray icon, the system-wide hotkeys, the
// folder picker and the event loop. GTK/WebKit is one implementation; the
// headless shell, which leaves the page to any browser, is the other.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/error.h"

namespace vorn::shell {

enum class WindowKind { main, floating };

struct Rgb {
  std::uint8_t red = 0;
  std::uint8_t green = 0;
  std::uint8_t blue = 0;
};

// What the tray shows, as the page sends it; `state` is checked before.
struct TrayModel {
  std::string state;  // "idle", "live", "paused" or "connecting"
  std::string tooltip;
  std::string show;  // the four menu entries' texts
  std::string toggle;
  std::string floating;
  std::string quit;
};

// What the shell reports; set once before the event loop runs. Each runs on
// the event-loop thread and must not block it.
struct ShellHandlers {
  std::function<void()> show_main;                         // the tray's "show" entry
  std::function<void()> tray_toggle;                       // the tray's "toggle" entry
  std::function<void()> tray_floating;                     // the tray's "floating" entry
  std::function<void(bool main_window_exists)> tray_quit;  // the tray's "quit" entry
  std::function<void(const std::string&)> hotkey;          // a registered hotkey, by name
  std::function<void(bool visible)> floating_visible;      // the captions window shown or hidden
  // The desktop session is ending (log-out, shutdown): the process may be
  // gone soon after this returns.
  std::function<void()> session_end;
  // The window manager's close of the main window; the window stays until the
  // page hides it or quits.
  std::function<void()> main_close;
};

using HotkeyMap = std::vector<std::pair<std::string, std::string>>;

class Shell {
 public:
  virtual ~Shell() = default;

  virtual void set_handlers(ShellHandlers handlers) = 0;

  // Creates the main window on `page_url` (not shown yet) and fits it to its
  // monitor; the tray, the hotkeys and the session-end watch; and readies the
  // captions window, which loads `floating_url` when it is first shown.
  // `on_destroyed` runs on the event-loop thread when the main window goes.
  virtual Result<void> create_main_window(const std::string& page_url,
                                          const std::string& floating_url,
                                          std::function<void()> on_destroyed) = 0;

  // Any thread. Un-minimises and shows; "window.main_missing" without a window.
  virtual Result<void> show_main() = 0;
  // Any thread. "window.focus_failed" when the window could not take focus.
  virtual Result<void> focus_main() = 0;
  // Any thread. Hides the main window; false when there is none or it failed.
  virtual bool hide_main() = 0;
  // Any thread. Whether the main window is shown and not minimised.
  virtual bool main_in_view() = 0;

  // Any thread. The colour a window shows behind its page, so that a dark
  // page does not flash white while it loads or repaints; kept for a window
  // that does not exist yet.
  virtual void set_background(WindowKind window, Rgb color) = 0;

  // Any thread. Hands a held pointer press to the window manager to move a
  // frameless window; nothing when the window is absent or the press is over.
  virtual void start_drag(WindowKind window) = 0;

  // Any thread. The captions window: "floating.create_failed" when it cannot
  // be created or shown.
  virtual Result<bool> floating_is_visible() = 0;
  virtual Result<void> floating_set_visible(bool visible) = 0;
  virtual Result<void> floating_toggle() = 0;
  virtual Result<void> floating_pin(bool pinned) = 0;  // also fails without a window
  virtual void floating_reset_bounds() = 0;
  virtual Result<void> floating_prepare() = 0;
  virtual void floating_release() = 0;

  // Any thread. Whether a tray icon is shown (a status-notifier host took it).
  virtual bool tray_available() = 0;
  // Any thread. "tray.update_failed"; succeeds without effect without a tray.
  virtual Result<void> update_tray(const TrayModel& model) = 0;

  // Any thread. Replaces the registered hotkeys with `map`; the names that
  // could not be parsed or registered, or "hotkeys.unavailable".
  virtual Result<std::vector<std::string>> set_hotkeys(const HotkeyMap& map) = 0;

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
