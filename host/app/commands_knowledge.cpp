/*
 * Declares the commands for knowledge folders, their materials, exports and subtitles, none of
 * which is built yet. Each entry still carries its name, arguments and run mode, and goes through
 * not_built with an error code for its group. Argument specs that recur are shared, so changing
 * one changes the commands that list it.
 */
#include "app/arg_shapes.h"
#include "app/command_parts.h"

namespace vorn {

using enum ArgType;
using enum RunMode;

std::vector<CommandSpec> knowledge_commands() {
  // The export and subtitle entries do not use these two codes; theirs are written in place.
  constexpr std::string_view kCode = "knowledge.not_implemented";
  constexpr std::string_view kMaterial = "material.not_implemented";
  const ArgSpec folder{"folder", string};
  const ArgSpec path{"path", string};
  // Kept in a variable so that task_failed_code can be set before the list below copies the spec;
  // a change after that would not reach the returned vector. It has no plain argument specs and
  // passes a shape instead.
  CommandSpec knowledge_import =
      not_built("knowledge_import", {}, blocking, kCode, knowledge_import_shape());
  knowledge_import.task_failed_code = "lecture.write_failed";
  return {
      not_built("knowledge_folders", {kVault}, blocking, kCode),
      not_built("knowledge_create_folder", {kVault, folder}, blocking, kCode),
      not_built("knowledge_rename_folder", {kVault, {"from", string}, {"to", string}}, blocking,
                kCode),
      not_built("knowledge_trash_folder", {kVault, folder, {"keepLectures", boolean}}, blocking,
                kCode),
      not_built("knowledge_reveal_folder", {kVault, folder}, blocking, kCode),
      knowledge_import,
      not_built("material_read", {kVault, folder, path}, blocking, kMaterial),
      not_built("material_open", {kVault, folder, path}, blocking, kMaterial),
      not_built("material_reveal", {kVault, folder, path}, blocking, kMaterial),
      not_built("material_rename", {kVault, folder, path, {"id", string}, {"name", string}},
                blocking, kMaterial),
      not_built("material_move", {kVault, folder, path, {"id", string}, {"to", string}}, blocking,
                kMaterial),
      not_built("material_trash", {kVault, folder, path}, blocking, kMaterial),
      not_built("material_discard", {kVault, folder, path, {"size", uint}}, blocking, kMaterial),
      not_built("material_text_load", {kVault, folder, {"id", string}, path}, blocking, kMaterial),
      not_built("material_text_save",
                {kVault, folder, {"id", string}, path, {"stamp", string}, {"text", string}},
                blocking, kMaterial),
      not_built("material_export", {kVault, folder, {"items", export_items}, {"dest", string}},
                blocking, "export.not_implemented"),
      not_built("material_export_open", {{"dest", string}}, blocking, "export.not_implemented"),
      not_built("subtitle_save", {{"name", string}, {"content", string}}, blocking,
                "subtitle.not_implemented"),
  };
}

}  // namespace vorn
