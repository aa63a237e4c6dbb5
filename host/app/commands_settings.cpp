#include "app/arg_shapes.h"
#include "app/command_parts.h"

namespace vorn {

using enum ArgType;
using enum RunMode;

std::vector<CommandSpec> settings_commands() {
  return {
      not_built("glossary_load", {kVault, {"folder", string}}, blocking, "lecture.not_implemented"),
      not_built("glossary_save", {kVault, {"folder", string}, {"json", string}}, blocking,
                "lecture.not_implemented"),
      not_built("settings_load", {}, blocking, "settings.not_implemented"),
      not_built("settings_save", {{"json", string}}, blocking, "settings.not_implemented"),
      not_built("settings_backup_corrupt", {{"stamp", string}}, blocking,
                "settings.not_implemented"),
      not_built("app_state_load", {{"name", string}}, blocking, "state.not_implemented"),
      not_built("app_state_save", {{"name", string}, {"json", string}}, blocking,
                "state.not_implemented"),
      not_built("secret_get", {{"id", string}}, direct, "secrets.not_implemented"),
      not_built("secret_set", {{"id", string}, {"value", string}}, direct,
                "secrets.not_implemented"),
      not_built("secret_del", {{"id", string}}, direct, "secrets.not_implemented"),
  };
}

}  // namespace vorn
