// The command table by topic: each function lists one topic's commands, and
// command_table() puts them together.
#pragma once

#include <optional>
#include <string_view>
#include <vector>

#include "app/command.h"
#include "app/services.h"

namespace vorn {

std::vector<CommandSpec> vault_commands();
std::vector<CommandSpec> lecture_commands(const Services& services);
std::vector<CommandSpec> knowledge_commands();
std::vector<CommandSpec> settings_commands();
std::vector<CommandSpec> model_list_commands();
std::vector<CommandSpec> diagnostics_commands();
std::vector<CommandSpec> window_commands(const Services& services);
std::vector<CommandSpec> desktop_commands();
std::vector<CommandSpec> audio_commands(const Services& services);

// A command whose subsystem has not landed yet answers its area's code
// rather than pretending to succeed.
CommandSpec not_built(std::string_view name, std::vector<ArgSpec> args, RunMode mode,
                      std::string_view code, std::optional<RawSpec> raw = std::nullopt);

}  // namespace vorn
