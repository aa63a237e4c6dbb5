// System-wide hotkeys through key grabs on the X display GDK uses. Without
// an X display (Wayland without X11) there are none: "hotkeys.unavailable".
// Event-loop thread only.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "shell/shell.h"

namespace vorn::shell {

class X11Hotkeys {
 public:
  // nullptr when GDK's display is not an X display.
  static std::unique_ptr<X11Hotkeys> create(std::function<void(const std::string&)> on_hotkey);
  ~X11Hotkeys();
  X11Hotkeys(const X11Hotkeys&) = delete;
  X11Hotkeys& operator=(const X11Hotkeys&) = delete;

  // Releases every grab, then grabs each pair of `map` whose name is
  // "toggle", "floating" or "mark"; the names that could not be parsed or
  // grabbed (another program holds the combination), in order.
  std::vector<std::string> set(const HotkeyMap& map);

 private:
  struct Grabs;
  explicit X11Hotkeys(std::unique_ptr<Grabs> grabs);

  std::unique_ptr<Grabs> grabs_;
};

}  // namespace vorn::shell
