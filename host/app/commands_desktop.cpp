#include "app/arg_shapes.h"
#include "app/command_parts.h"

namespace vorn {

using enum ArgType;
using enum RunMode;

std::vector<CommandSpec> desktop_commands() {
  return {
      not_built("tray_ready", {}, direct, "tray.not_implemented"),
      not_built("tray_update", {{"model", object}}, direct, "tray.not_implemented"),
      not_built("hotkeys_set", {{"map", string_pairs}}, direct, "hotkeys.not_implemented"),
      not_built("floating_is_visible", {}, direct, "floating.not_implemented"),
      not_built("floating_set_visible", {{"visible", boolean}}, direct, "floating.not_implemented"),
      not_built("floating_toggle", {}, direct, "floating.not_implemented"),
      not_built("floating_pin", {{"pinned", boolean}}, direct, "floating.not_implemented"),
      not_built("floating_reset_bounds", {}, direct, "floating.not_implemented"),
      not_built("floating_prepare", {}, direct, "floating.not_implemented"),
      not_built("floating_release", {}, direct, "floating.not_implemented"),
      not_built("updater_fetch", {{"requestId", uint}, {"recheck", optional_boolean}}, direct,
                "updater.not_implemented"),
      not_built("updater_cancel", {{"requestId", uint}}, direct, "updater.not_implemented"),
      not_built("updater_ready", {}, direct, "updater.not_implemented"),
      not_built("updater_install", {}, blocking, "updater.not_implemented"),
  };
}

}  // namespace vorn
