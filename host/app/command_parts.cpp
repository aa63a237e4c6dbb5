/*
 * Builds a command row whose body only fails with the given code, whose text must outlive the row.
 */
#include "app/command_parts.h"

namespace vorn {

CommandSpec not_built(std::string_view name, std::vector<ArgSpec> args, RunMode mode,
                      std::string_view code, std::optional<RawSpec> raw) {
  return {name, std::move(args), mode,
          [code](const CommandContext&) -> Result<Payload> { return fail(code); }, std::move(raw)};
}

}  // namespace vorn
