// Checks a command's JSON arguments against its specs before any body runs;
// a refusal is the shell's own English message, not an error code.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "app/command.h"

namespace vorn {

std::optional<std::string> check_args(std::string_view command, const Json& args,
                                      std::span<const ArgSpec> specs);

}  // namespace vorn
