#include "app/command_parts.h"
#include "store/llm_models.h"

namespace vorn {

using enum ArgType;
using enum RunMode;

std::vector<CommandSpec> model_list_commands() {
  return {
      // Blocking: a fetch may wait up to its 10-second limit, which must not
      // hold one of the bridge's network threads.
      {"llm_models_get",
       {{"url", string}, {"headers", string_pairs}},
       blocking,
       [](const CommandContext& c) -> Result<Payload> {
         const ModelListAnswer answer =
             VORN_TRY(llm_models_get(c.string("url"), c.string_pairs("headers")));
         return Json{{"status", answer.status}, {"body", answer.body}};
       }},
  };
}

}  // namespace vorn
