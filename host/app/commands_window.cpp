#include "app/command_bodies.h"
#include "app/services.h"

namespace vorn::commands {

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

Result<Payload> app_quit(const CommandContext& c) {
  c.services().lifecycle.exit_procedure();
  return Json(nullptr);
}

}  // namespace vorn::commands
