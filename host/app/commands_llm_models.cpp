/*
 * Passes the address and headers to the store's fetch and answers its status and body as one
 * object.
 */
#include "app/command_bodies.h"
#include "store/llm_models.h"

namespace vorn::commands {

Result<Payload> llm_models_get(const CommandContext& c) {
  const ModelListAnswer answer =
      VORN_TRY(vorn::llm_models_get(c.string("url"), c.string_pairs("headers")));
  return Json{{"status", answer.status}, {"body", answer.body}};
}

}  // namespace vorn::commands
