/*
 * Connects the tray, hotkey and floating-window commands to the shell service. Bodies read their
 * checked arguments, make one service call and answer with its value, or with JSON null when there
 * is nothing to report. VORN_TRY passes a failed Result on as the command's own error, so later
 * steps do not run.
 */
#include <array>
#include <string>

#include "app/command_bodies.h"
#include "app/services.h"

namespace vorn::commands {

namespace {

// The page's tray model; every member a string. A malformed model is
// refused like an unknown state.
Result<shell::TrayModel> tray_model(const Json& model) {
  constexpr std::array<const char*, 6> kKeys = {"state",   "show",     "toggle",
                                                "tooltip", "floating", "quit"};
  // Checking all six members first means the conversions below cannot throw on a missing or
  // mistyped one. A null model contains no keys and is refused the same way.
  for (const char* key : kKeys) {
    if (!model.contains(key) || !model.at(key).is_string()) return fail("tray.bad_state");
  }
  // The values go in by position, in a different order from kKeys. All are strings, so swapping
  // two would still compile and show the wrong text.
  return shell::TrayModel{
      model.at("state").get<std::string>(),    model.at("tooltip").get<std::string>(),
      model.at("show").get<std::string>(),     model.at("toggle").get<std::string>(),
      model.at("floating").get<std::string>(), model.at("quit").get<std::string>()};
}

Json nothing() { return nullptr; }

}  // namespace

Result<Payload> tray_ready(const CommandContext& c) {
  return Json(c.services().shell.tray_available());
}

Result<Payload> tray_update(const CommandContext& c) {
  const shell::TrayModel model = VORN_TRY(tray_model(c.json("model")));
  VORN_TRY(c.services().shell.update_tray(model));
  return nothing();
}

Result<Payload> hotkeys_set(const CommandContext& c) {
  // Collects the names the shell returns; when it returns none, the answer is [] rather than null.
  Json failed = Json::array();
  for (const std::string& name : VORN_TRY(c.services().shell.set_hotkeys(c.string_pairs("map")))) {
    failed.push_back(name);
  }
  return failed;
}

Result<Payload> floating_is_visible(const CommandContext& c) {
  return Json(VORN_TRY(c.services().shell.floating_is_visible()));
}

Result<Payload> floating_set_visible(const CommandContext& c) {
  VORN_TRY(c.services().shell.floating_set_visible(c.boolean("visible")));
  return nothing();
}

Result<Payload> floating_toggle(const CommandContext& c) {
  VORN_TRY(c.services().shell.floating_toggle());
  return nothing();
}

Result<Payload> floating_pin(const CommandContext& c) {
  VORN_TRY(c.services().shell.floating_pin(c.boolean("pinned")));
  return nothing();
}

Result<Payload> floating_reset_bounds(const CommandContext& c) {
  // This call gives no Result to check, so the command answers null once it returns.
  c.services().shell.floating_reset_bounds();
  return nothing();
}

Result<Payload> floating_prepare(const CommandContext& c) {
  VORN_TRY(c.services().shell.floating_prepare());
  return nothing();
}

Result<Payload> floating_release(const CommandContext& c) {
  c.services().shell.floating_release();
  return nothing();
}

}  // namespace vorn::commands
