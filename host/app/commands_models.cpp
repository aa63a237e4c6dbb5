#include "app/command_parts.h"

namespace vorn {

using enum ArgType;
using enum RunMode;

std::vector<CommandSpec> model_list_commands() {
  return {
      not_built("llm_models_get", {{"url", string}, {"headers", string_pairs}}, direct,
                "llm_models.not_implemented"),
  };
}

}  // namespace vorn
