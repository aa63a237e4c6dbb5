// The accelerator strings hotkeys are stored as: "Ctrl", "Alt", "Shift"
// joined by "+" in that order before one key (a letter A-Z, a digit, F1 to
// F24, "Space", "Up", "Down", "Left" or "Right").
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vorn::shell {

struct Accelerator {
  bool ctrl = false;
  bool alt = false;
  bool shift = false;
  // The key's X keysym name: "k" for K, "5", "F7", "space", "Up".
  std::string keysym;

  bool operator==(const Accelerator&) const = default;
};

// nullopt for anything else. A key without Ctrl or Alt is taken only when it
// is a function key: a system-wide grab of a plain letter would take that
// letter away from every program.
std::optional<Accelerator> parse_accelerator(std::string_view text);

}  // namespace vorn::shell
