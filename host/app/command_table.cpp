#include "app/command_table.h"

#include "app/command_parts.h"

namespace vorn {

namespace {

void append(std::vector<CommandSpec>& into, std::vector<CommandSpec> more) {
  for (auto& spec : more) into.push_back(std::move(spec));
}

}  // namespace

std::vector<CommandSpec> command_table(const Services& services) {
  std::vector<CommandSpec> table = vault_commands();
  append(table, lecture_commands(services));
  append(table, knowledge_commands());
  append(table, settings_commands());
  append(table, model_list_commands());
  append(table, diagnostics_commands());
  append(table, window_commands(services));
  append(table, desktop_commands());
  append(table, audio_commands(services));
  return table;
}

}  // namespace vorn
