#include "app/arg_shapes.h"
#include "app/command_parts.h"

namespace vorn {

using enum ArgType;
using enum RunMode;

std::vector<CommandSpec> diagnostics_commands() {
  return {
      not_built("log_write", {{"level", string}, {"message", string}}, direct,
                "io.not_implemented"),
      not_built("log_tail", {{"maxBytes", uint}}, direct, "io.not_implemented"),
      not_built("crash_take", {}, direct, "io.not_implemented"),
      not_built("crash_ack", {{"names", string_array}}, direct, "io.not_implemented"),
      // The developer monitor stays switched off: fixed answers by design.
      {"devmon_append",
       {{"line", string}},
       direct,
       [](const CommandContext&) -> Result<Payload> { return Json(nullptr); }},
      {"devmon_dir",
       {},
       direct,
       [](const CommandContext&) -> Result<Payload> { return fail("devmon.release"); }},
      {"devmon_stats",
       {},
       direct,
       [](const CommandContext&) -> Result<Payload> { return fail("devmon.unavailable"); }},
      not_built("app_memory", {}, blocking, "memory.not_implemented"),
  };
}

}  // namespace vorn
