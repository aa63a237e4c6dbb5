#include "app/arg_shapes.h"
#include "app/command_parts.h"
#include "store/vault_commands.h"

namespace vorn {

using enum ArgType;
using enum RunMode;

std::vector<CommandSpec> vault_commands() {
  return {
      {"vault_default_path",
       {},
       direct,
       [](const CommandContext&) -> Result<Payload> {
         return Json(VORN_TRY(vault_default_path()));
       }},
      {"vault_prepare",
       {{"path", string}},
       blocking,
       [](const CommandContext& c) -> Result<Payload> {
         return Json(VORN_TRY(vault_prepare(c.string("path"))));
       }},
      {"vault_open_folder",
       {kVault},
       blocking,
       [](const CommandContext& c) -> Result<Payload> {
         VORN_TRY(vault_open_folder(c.string("vault")));
         return Json(nullptr);
       }},
      not_built("index_cache_clear", {kVault}, blocking, "index.not_implemented"),
  };
}

}  // namespace vorn
