/*
 * Answers the default vault path, prepares a vault at a given path and opens a vault's folder,
 * passing store errors on to the caller.
 */
#include "app/command_bodies.h"
#include "store/vault_commands.h"

namespace vorn::commands {

Result<Payload> vault_default_path(const CommandContext&) {
  return Json(VORN_TRY(vorn::vault_default_path()));
}

Result<Payload> vault_prepare(const CommandContext& c) {
  return Json(VORN_TRY(vorn::vault_prepare(c.string("path"))));
}

Result<Payload> vault_open_folder(const CommandContext& c) {
  VORN_TRY(vorn::vault_open_folder(c.string("vault")));
  return Json(nullptr);
}

}  // namespace vorn::commands
