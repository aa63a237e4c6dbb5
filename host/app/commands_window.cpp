#include "app/command_parts.h"

namespace vorn {

std::vector<CommandSpec> window_commands(const Services& services) {
  Lifecycle& lifecycle = services.lifecycle;
  return {
      {"main_show",
       {},
       RunMode::direct,
       [&lifecycle](const CommandContext&) -> Result<Payload> {
         VORN_TRY(lifecycle.show_main());
         return Json(nullptr);
       }},
      {"main_hide",
       {},
       RunMode::direct,
       [&lifecycle](const CommandContext&) -> Result<Payload> {
         return Json(lifecycle.hide_main());
       }},
      {"quit_ack",
       {},
       RunMode::direct,
       [&lifecycle](const CommandContext&) -> Result<Payload> {
         lifecycle.acknowledge_quit();
         return Json(nullptr);
       }},
      {"app_quit",
       {},
       RunMode::direct,
       [&lifecycle](const CommandContext&) -> Result<Payload> {
         lifecycle.exit_procedure();
         return Json(nullptr);
       }},
  };
}

}  // namespace vorn
