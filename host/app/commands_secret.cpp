/*
 * Reads, writes and deletes secrets by id in the process-wide store; an absent secret answers
 * null, while a store failure ends the command with its error.
 */
#include "app/command_bodies.h"
#include "store/secret_store.h"

namespace vorn::commands {

Result<Payload> secret_get(const CommandContext& c) {
  const auto secret = VORN_TRY(process_secret_store().get(c.string("id")));
  return secret ? Json(*secret) : Json(nullptr);
}

Result<Payload> secret_set(const CommandContext& c) {
  VORN_TRY(process_secret_store().set(c.string("id"), c.string("value")));
  return Json(nullptr);
}

Result<Payload> secret_del(const CommandContext& c) {
  VORN_TRY(process_secret_store().del(c.string("id")));
  return Json(nullptr);
}

}  // namespace vorn::commands
