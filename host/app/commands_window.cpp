/*
 * Carries out window and lifecycle commands: showing, hiding, colouring and dragging windows, and
 * quitting. Window names and colours arrive as text and are turned into shell types by the helpers
 * first, so a bad argument ends the command before the shell is called.
 */
#include <array>

#include "app/command_bodies.h"
#include "app/services.h"

namespace vorn::commands {

namespace {

Result<shell::WindowKind> window_kind(std::string_view name) {
  if (name == "main") return shell::WindowKind::main;
  if (name == "floating") return shell::WindowKind::floating;
  return fail("window.unknown");
}

// Gives -1 for a character that is no hex digit, which rgb_color tests before it combines two
// digits.
int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// "#rrggbb" exactly, either case.
Result<shell::Rgb> rgb_color(std::string_view text) {
  // The exact length also keeps the loop's indexes, 6 at most, inside the text.
  if (text.size() != 7 || text.front() != '#') return fail("window.bad_color");
  std::array<std::uint8_t, 3> channels{};
  // Channel i takes characters 1 + 2i and 2 + 2i: in "#1b1d21" the first is '1' and 'b', so 1 * 16
  // + 11 = 27.
  for (std::size_t i = 0; i < channels.size(); ++i) {
    const int high = hex_digit(text[1 + 2 * i]);
    const int low = hex_digit(text[2 + 2 * i]);
    if (high < 0 || low < 0) return fail("window.bad_color");
    channels.at(i) = static_cast<std::uint8_t>(high * 16 + low);
  }
  return shell::Rgb{channels[0], channels[1], channels[2]};
}

}  // namespace

Result<Payload> main_show(const CommandContext& c) {
  VORN_TRY(c.services().lifecycle.show_main());
  return Json(nullptr);
}

Result<Payload> main_hide(const CommandContext& c) {
  return Json(c.services().lifecycle.hide_main());
}

Result<Payload> quit_ack(const CommandContext& c) {
  c.services().lifecycle.acknowledge_quit();
  return Json(nullptr);
}

Result<Payload> shell_set_background(const CommandContext& c) {
  // The window is checked first, so its error wins when both arguments are bad.
  const shell::WindowKind window = VORN_TRY(window_kind(c.string("window")));
  const shell::Rgb color = VORN_TRY(rgb_color(c.string("color")));
  c.services().shell.set_background(window, color);
  return Json(nullptr);
}

Result<Payload> shell_start_drag(const CommandContext& c) {
  c.services().shell.start_drag(VORN_TRY(window_kind(c.string("window"))));
  return Json(nullptr);
}

Result<Payload> app_quit(const CommandContext& c) {
  c.services().lifecycle.exit_procedure();
  return Json(nullptr);
}

}  // namespace vorn::commands
