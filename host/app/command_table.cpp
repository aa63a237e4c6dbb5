#include "app/command_table.h"

#include "app/arg_shapes.h"
#include "app/window_commands.h"
#include "store/vault_commands.h"

namespace vorn {

namespace {

using enum ArgType;
using enum RunMode;

// A command whose subsystem has not landed yet answers its area's code
// rather than pretending to succeed.
CommandSpec not_built(std::string_view name, std::vector<ArgSpec> args, RunMode mode,
                      std::string_view code, std::optional<RawSpec> raw = std::nullopt) {
  return {name, std::move(args), mode,
          [code](const CommandContext&) -> Result<Payload> { return fail(code); }, std::move(raw)};
}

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

std::vector<CommandSpec> lecture_commands() {
  constexpr std::string_view kCode = "lecture.not_implemented";
  return {
      not_built("lecture_open", {kVault, {"folder", string}}, blocking, kCode),
      not_built("lecture_list", {kVault}, blocking, kCode),
      not_built("lecture_read", {kVault, kDir, kFile}, blocking, kCode),
      not_built("lecture_write",
                {kVault, kDir, kFile, {"content", string}, {"expect", expectation}}, blocking,
                kCode),
      not_built("lecture_write_generated", {kVault, kDir, kFile, {"content", string}}, blocking,
                kCode),
      not_built("lecture_append", {kVault, kDir, kFile, {"line", string}}, blocking, kCode),
      not_built("lecture_move", {kVault, kDir, {"folder", optional_string}}, blocking, kCode),
      not_built("lecture_reveal", {kVault, kDir, {"file", optional_string}}, blocking, kCode),
      not_built("lecture_audio_files", {kVault, kDir}, blocking, kCode),
      not_built("lecture_trash", {kVault, kDir}, blocking, kCode),
      not_built("lecture_restore", {kVault, {"id", string}}, blocking, kCode),
      not_built("lecture_discard", {kVault, kDir}, blocking, kCode),
      not_built("lecture_purge_trash", {kVault, {"keep", string_array}}, blocking, kCode),
      not_built("lecture_recover", {kVault, {"exclude", string_array}}, blocking, kCode),
      not_built("lecture_prune_audio", {kVault, {"days", uint}, {"exclude", string_array}},
                blocking, kCode),
  };
}

std::vector<CommandSpec> knowledge_commands() {
  constexpr std::string_view kCode = "knowledge.not_implemented";
  constexpr std::string_view kMaterial = "material.not_implemented";
  const ArgSpec folder{"folder", string};
  const ArgSpec path{"path", string};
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

std::vector<CommandSpec> settings_commands() {
  return {
      not_built("glossary_load", {kVault, {"folder", string}}, blocking, "lecture.not_implemented"),
      not_built("glossary_save", {kVault, {"folder", string}, {"json", string}}, blocking,
                "lecture.not_implemented"),
      not_built("settings_load", {}, blocking, "settings.not_implemented"),
      not_built("settings_save", {{"json", string}}, blocking, "settings.not_implemented"),
      not_built("settings_backup_corrupt", {{"stamp", string}}, blocking,
                "settings.not_implemented"),
      not_built("app_state_load", {{"name", string}}, blocking, "state.not_implemented"),
      not_built("app_state_save", {{"name", string}, {"json", string}}, blocking,
                "state.not_implemented"),
      not_built("secret_get", {{"id", string}}, direct, "secrets.not_implemented"),
      not_built("secret_set", {{"id", string}, {"value", string}}, direct,
                "secrets.not_implemented"),
      not_built("secret_del", {{"id", string}}, direct, "secrets.not_implemented"),
      not_built("llm_models_get", {{"url", string}, {"headers", string_pairs}}, direct,
                "llm_models.not_implemented"),
  };
}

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

std::vector<CommandSpec> desktop_commands() {
  return {
      not_built("tray_ready", {}, direct, "tray.not_implemented"),
      not_built("tray_update", {{"model", object}}, direct, "tray.not_implemented"),
      not_built("hotkeys_set", {{"map", string_pairs}}, direct, "hotkeys.not_implemented"),
      not_built("floating_is_visible", {}, direct, "floating.not_implemented"),
      not_built("floating_set_visible", {{"visible", boolean}}, direct, "floating.not_implemented"),
      not_built("floating_toggle", {}, direct, "floating.not_implemented"),
      not_built("floating_pin", {{"pinned", boolean}}, direct, "floating.not_implemented"),
      not_built("floating_reset_bounds", {}, direct, "floating.not_implemented"),
      not_built("floating_prepare", {}, direct, "floating.not_implemented"),
      not_built("floating_release", {}, direct, "floating.not_implemented"),
      not_built("updater_fetch", {{"requestId", uint}, {"recheck", optional_boolean}}, direct,
                "updater.not_implemented"),
      not_built("updater_cancel", {{"requestId", uint}}, direct, "updater.not_implemented"),
      not_built("updater_ready", {}, direct, "updater.not_implemented"),
      not_built("updater_install", {}, blocking, "updater.not_implemented"),
  };
}

std::vector<CommandSpec> audio_commands() {
  constexpr std::string_view kAudio = "audio.not_implemented";
  constexpr std::string_view kMedia = "media.not_implemented";
  constexpr std::string_view kEar = "ear.not_implemented";
  const ArgSpec id{"id", string};
  return {
      not_built("audio_capabilities", {}, direct, kAudio),
      not_built("audio_list_devices", {{"source", string}}, direct, kAudio),
      not_built("audio_start",
                {{"source", string},
                 {"deviceId", optional_string},
                 {"frames", channel},
                 {"levels", channel},
                 {"errors", channel},
                 {"speech", channel}},
                direct, kAudio),
      not_built("audio_stop", {}, direct, kAudio),
      not_built("audio_drain_ring", {{"ms", uint}}, direct, kAudio),
      not_built("lecture_audio_start", {kVault, kDir, {"format", string}, {"errors", channel}},
                blocking, kAudio),
      not_built("lecture_audio_stop", {}, blocking, kAudio),
      not_built("media_stage", {}, blocking, kMedia, media_stage_shape()),
      not_built("media_probe", {id}, blocking, kMedia),
      not_built("media_decode", {id, kVault, kDir, {"progress", channel}}, blocking, kMedia),
      not_built("media_cancel", {id}, direct, kMedia),
      not_built("media_pcm", {id, {"fromMs", uint}, {"toMs", uint}}, blocking, kMedia),
      not_built("media_release", {id}, blocking, kMedia),
      not_built("ear_voices", {}, blocking, kEar),
      not_built("ear_synthesize",
                {{"text", string}, {"voiceId", optional_string}, {"rate", number}}, blocking, kEar),
      not_built("ear_play", {}, blocking, kEar, ear_play_shape()),
      not_built("ear_stop", {{"epoch", optional_uint}}, direct, kEar),
      not_built("ear_cache_get", {{"key", string}}, blocking, kEar),
      not_built("ear_cache_put", {}, blocking, kEar, ear_cache_put_shape()),
      not_built("ear_cache_retain", {{"keys", string_array}}, blocking, kEar),
  };
}

void append(std::vector<CommandSpec>& into, std::vector<CommandSpec> more) {
  for (auto& spec : more) into.push_back(std::move(spec));
}

}  // namespace

std::vector<CommandSpec> command_table(const Services& services) {
  std::vector<CommandSpec> table = vault_commands();
  append(table, lecture_commands());
  append(table, knowledge_commands());
  append(table, settings_commands());
  append(table, diagnostics_commands());
  append(table, window_commands(services));
  append(table, desktop_commands());
  append(table, audio_commands());
  return table;
}

}  // namespace vorn
