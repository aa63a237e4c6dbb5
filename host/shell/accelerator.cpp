/*
 * Turns a stored accelerator string into modifier flags and an X keysym name. parse_accelerator
 * strips the modifiers from the front, and what is left has to be one key that keysym_of knows.
 * is_function_key serves twice: it lets the F keys through keysym_of and frees them from needing
 * Ctrl or Alt.
 */
#include "shell/accelerator.h"

#include <array>
#include <cctype>
#include <charconv>

namespace vorn::shell {

namespace {

struct NamedKey {
  std::string_view name;
  std::string_view keysym;
};

constexpr std::array<NamedKey, 5> kNamedKeys = {{
    {"Space", "space"},
    {"Up", "Up"},
    {"Down", "Down"},
    {"Left", "Left"},
    {"Right", "Right"},
}};

bool is_function_key(std::string_view key) {
  // The zero test refuses "F0" and "F07"; the end test below refuses trailing characters, as in
  // "F1x".
  if (key.size() < 2 || key.size() > 3 || key.front() != 'F' || key[1] == '0') return false;
  int number = 0;
  const auto [end, ec] = std::from_chars(key.data() + 1, key.data() + key.size(), number);
  return ec == std::errc() && end == key.data() + key.size() && number >= 1 && number <= 24;
}

// Case matters: "K" gives "k", while "k" matches nothing and gives nullopt.
std::optional<std::string> keysym_of(std::string_view key) {
  if (key.size() == 1 && key[0] >= 'A' && key[0] <= 'Z') {
    return std::string(1, static_cast<char>(std::tolower(static_cast<unsigned char>(key[0]))));
  }
  if (key.size() == 1 && key[0] >= '0' && key[0] <= '9') return std::string(key);
  if (is_function_key(key)) return std::string(key);
  for (const NamedKey& named : kNamedKeys) {
    if (key == named.name) return std::string(named.keysym);
  }
  return std::nullopt;
}

}  // namespace

std::optional<Accelerator> parse_accelerator(std::string_view text) {
  Accelerator accelerator;
  // Each modifier at most once, and only in the fixed order.
  constexpr std::array<std::string_view, 3> kModifiers = {"Ctrl+", "Alt+", "Shift+"};
  std::array<bool*, 3> flags = {&accelerator.ctrl, &accelerator.alt, &accelerator.shift};
  // A single pass enforces the order: in "Alt+Ctrl+K" Ctrl has had its turn when Alt is removed,
  // so "Ctrl+K" is left, which is no key.
  for (std::size_t i = 0; i < kModifiers.size(); ++i) {
    if (text.starts_with(kModifiers.at(i))) {
      *flags.at(i) = true;
      text.remove_prefix(kModifiers.at(i).size());
    }
  }
  const auto keysym = keysym_of(text);
  if (!keysym) return std::nullopt;
  // `text` is the bare key by now. Shift alone does not count, so "Shift+M" fails here and
  // "Shift+F24" passes.
  if (!accelerator.ctrl && !accelerator.alt && !is_function_key(text)) return std::nullopt;
  accelerator.keysym = *keysym;
  return accelerator;
}

}  // namespace vorn::shell
