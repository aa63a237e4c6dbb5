/*
 * Builds the two lists that tie command names to argument specs, a run mode and a body. Each call
 * makes a new vector, and rows take their bodies from the commands namespace or from not_built(),
 * which supplies one that fails with a fixed code. A row and its body form a contract: the body
 * reads arguments through CommandContext by the same keys and types the row declares. Rows with a
 * raw shape declare no JSON arguments, since their parameters arrive as headers and their payload
 * as bytes.
 */
#include "app/command_table.h"

#include "app/arg_shapes.h"
#include "app/command_bodies.h"

namespace vorn {

namespace {

using enum ArgType;
using enum RunMode;

// A command whose subsystem has not landed yet answers its area's code
// rather than pretending to succeed.
CommandSpec not_built(std::string_view name, std::vector<ArgSpec> args, RunMode mode,
                      std::string_view code, std::optional<RawSpec> raw = std::nullopt) {
  // The lambda captures the code as a view, not as text, so the characters must live as long as
  // the row; the callers here pass literals or constants made from them. The body ignores its
  // context and returns the error as an ordinary failure: media_probe answers
  // media.not_implemented. Because task_failed_code is not set, it keeps its default,
  // io.task_failed. Leaving raw out makes the command take JSON arguments, while passing a shape
  // makes it a raw-body command.
  return {name, std::move(args), mode,
          [code](const CommandContext&) -> Result<Payload> { return fail(code); }, std::move(raw)};
}

// These specs, like kVault, kDir and kFile from the shared header, stand for required strings, so
// null does not satisfy them. Where null or absence is allowed, the row spells the argument out
// instead: lecture_move declares folder as optional_string, while lecture_open uses kFolder.
constexpr ArgSpec kFolder{"folder", string};
constexpr ArgSpec kPath{"path", string};
constexpr ArgSpec kId{"id", string};
// The codes are grouped by area, so one constant serves several rows. Being views of string
// literals, they stay valid for the whole run, which the lambdas in not_built() rely on. Two areas
// with a single row, subtitle and memory, write their code in the row itself.
constexpr std::string_view kIndex = "index.not_implemented";
constexpr std::string_view kLecture = "lecture.not_implemented";
constexpr std::string_view kKnowledge = "knowledge.not_implemented";
constexpr std::string_view kMaterial = "material.not_implemented";
// Used by material_export and material_export_open, which answer in the export area although their
// names start with material.
constexpr std::string_view kExport = "export.not_implemented";
constexpr std::string_view kUpdater = "updater.not_implemented";
constexpr std::string_view kMedia = "media.not_implemented";
constexpr std::string_view kEar = "ear.not_implemented";

// A failed recording write or import answers in the lecture area even when
// its body throws.
CommandSpec answering_write_failed(CommandSpec spec) {
  // Only the code for a body that throws or a task that is lost changes; an error the body returns
  // keeps its own code. For knowledge_import, the body's ordinary failure is therefore still
  // knowledge.not_implemented, while a lost task answers lecture.write_failed instead of the
  // default io.task_failed. The spec is taken by value, so the change affects just the row being
  // built.
  spec.task_failed_code = "lecture.write_failed";
  return spec;
}

}  // namespace

// Blocking commands wait on the disk, D-Bus (the keyring may show an unlock
// prompt), the network (the model-list fetch may take its 10 s) or the audio
// server and capture thread; none may hold one of the bridge's network
// threads. Capture start and stop are serial: they run in the order they
// arrived, so a stop sent right after a start never runs before it.
std::vector<CommandSpec> command_table() {
  namespace c = commands;
  // Keep each argument type in step with the accessor its body calls. audio_start declares
  // deviceId as optional_string and reads it with optional_string(), so null is fine; reading it
  // with string() would dereference a null pointer. A renamed key has the same effect, because the
  // accessors for required values do not check the lookup. The four rows with raw shapes leave the
  // argument list empty. Serial mode is used just for audio_start and audio_stop, so changing
  // either one to blocking would lose their order relative to each other.
  return {
      {"vault_default_path", {}, direct, c::vault_default_path},
      {"vault_prepare", {kPath}, blocking, c::vault_prepare},
      {"vault_open_folder", {kVault}, blocking, c::vault_open_folder},
      not_built("index_cache_clear", {kVault}, blocking, kIndex),

      {"lecture_open", {kVault, kFolder}, blocking, c::lecture_open},
      {"lecture_list", {kVault}, blocking, c::lecture_list},
      {"lecture_read", {kVault, kDir, kFile}, blocking, c::lecture_read},
      {"lecture_write",
       {kVault, kDir, kFile, {"content", string}, {"expect", expectation}},
       blocking,
       c::lecture_write},
      {"lecture_write_generated",
       {kVault, kDir, kFile, {"content", string}},
       blocking,
       c::lecture_write_generated},
      {"lecture_append", {kVault, kDir, kFile, {"line", string}}, blocking, c::lecture_append},
      {"lecture_move", {kVault, kDir, {"folder", optional_string}}, blocking, c::lecture_move},
      {"lecture_reveal", {kVault, kDir, {"file", optional_string}}, blocking, c::lecture_reveal},
      {"lecture_audio_files", {kVault, kDir}, blocking, c::lecture_audio_files},
      not_built("lecture_trash", {kVault, kDir}, blocking, kLecture),
      not_built("lecture_restore", {kVault, kId}, blocking, kLecture),
      {"lecture_discard", {kVault, kDir}, blocking, c::lecture_discard},
      not_built("lecture_purge_trash", {kVault, {"keep", string_array}}, blocking, kLecture),
      {"lecture_recover", {kVault, {"exclude", string_array}}, blocking, c::lecture_recover},
      not_built("lecture_prune_audio", {kVault, {"days", uint}, {"exclude", string_array}},
                blocking, kLecture),

      not_built("knowledge_folders", {kVault}, blocking, kKnowledge),
      not_built("knowledge_create_folder", {kVault, kFolder}, blocking, kKnowledge),
      not_built("knowledge_rename_folder", {kVault, {"from", string}, {"to", string}}, blocking,
                kKnowledge),
      not_built("knowledge_trash_folder", {kVault, kFolder, {"keepLectures", boolean}}, blocking,
                kKnowledge),
      not_built("knowledge_reveal_folder", {kVault, kFolder}, blocking, kKnowledge),
      answering_write_failed(
          not_built("knowledge_import", {}, blocking, kKnowledge, knowledge_import_shape())),
      not_built("material_read", {kVault, kFolder, kPath}, blocking, kMaterial),
      not_built("material_open", {kVault, kFolder, kPath}, blocking, kMaterial),
      not_built("material_reveal", {kVault, kFolder, kPath}, blocking, kMaterial),
      not_built("material_rename", {kVault, kFolder, kPath, kId, {"name", string}}, blocking,
                kMaterial),
      not_built("material_move", {kVault, kFolder, kPath, kId, {"to", string}}, blocking,
                kMaterial),
      not_built("material_trash", {kVault, kFolder, kPath}, blocking, kMaterial),
      not_built("material_discard", {kVault, kFolder, kPath, {"size", uint}}, blocking, kMaterial),
      not_built("material_text_load", {kVault, kFolder, kId, kPath}, blocking, kMaterial),
      not_built("material_text_save",
                {kVault, kFolder, kId, kPath, {"stamp", string}, {"text", string}}, blocking,
                kMaterial),
      not_built("material_export", {kVault, kFolder, {"items", export_items}, {"dest", string}},
                blocking, kExport),
      not_built("material_export_open", {{"dest", string}}, blocking, kExport),
      not_built("subtitle_save", {{"name", string}, {"content", string}}, blocking,
                "subtitle.not_implemented"),

      {"glossary_load", {kVault, kFolder}, blocking, c::glossary_load},
      {"glossary_save", {kVault, kFolder, {"json", string}}, blocking, c::glossary_save},
      {"settings_load", {}, blocking, c::settings_load},
      {"settings_save", {{"json", string}}, blocking, c::settings_save},
      {"settings_backup_corrupt", {{"stamp", string}}, blocking, c::settings_backup_corrupt},
      {"app_state_load", {{"name", string}}, blocking, c::app_state_load},
      {"app_state_save",
       {{"name", string}, {"json", optional_string}},
       blocking,
       c::app_state_save},
      {"secret_get", {kId}, blocking, c::secret_get},
      {"secret_set", {kId, {"value", string}}, blocking, c::secret_set},
      {"secret_del", {kId}, blocking, c::secret_del},
      {"llm_models_get", {{"url", string}, {"headers", string_pairs}}, blocking, c::llm_models_get},

      {"log_write", {{"level", string}, {"message", string}}, direct, c::log_write},
      {"log_tail", {{"maxBytes", uint}}, direct, c::log_tail},
      {"crash_take", {}, direct, c::crash_take},
      {"crash_ack", {{"names", string_array}}, direct, c::crash_ack},
      {"main_show", {}, direct, c::main_show},
      {"main_hide", {}, direct, c::main_hide},
      {"quit_ack", {}, direct, c::quit_ack},
      {"app_quit", {}, direct, c::app_quit},
      {"devmon_append", {{"line", string}}, direct, c::devmon_append},
      {"devmon_dir", {}, direct, c::devmon_dir},
      {"devmon_stats", {}, direct, c::devmon_stats},
      not_built("app_memory", {}, blocking, "memory.not_implemented"),

      {"tray_ready", {}, direct, c::tray_ready},
      {"tray_update", {{"model", object}}, direct, c::tray_update},
      {"hotkeys_set", {{"map", string_pairs}}, direct, c::hotkeys_set},
      {"floating_is_visible", {}, direct, c::floating_is_visible},
      {"floating_set_visible", {{"visible", boolean}}, direct, c::floating_set_visible},
      {"floating_toggle", {}, direct, c::floating_toggle},
      {"floating_pin", {{"pinned", boolean}}, direct, c::floating_pin},
      {"floating_reset_bounds", {}, direct, c::floating_reset_bounds},
      {"floating_prepare", {}, direct, c::floating_prepare},
      {"floating_release", {}, direct, c::floating_release},
      not_built("updater_fetch", {{"requestId", uint}, {"recheck", optional_boolean}}, direct,
                kUpdater),
      not_built("updater_cancel", {{"requestId", uint}}, direct, kUpdater),
      not_built("updater_ready", {}, direct, kUpdater),
      not_built("updater_install", {}, blocking, kUpdater),

      {"audio_capabilities", {}, direct, c::audio_capabilities},
      {"audio_list_devices", {{"source", string}}, blocking, c::audio_list_devices},
      {"audio_list_programs", {}, blocking, c::audio_list_programs},
      {"audio_start",
       {{"source", string},
        {"deviceId", optional_string},
        {"frames", channel},
        {"levels", channel},
        {"errors", channel},
        {"speech", channel}},
       serial,
       c::audio_start},
      {"audio_stop", {}, serial, c::audio_stop},
      {"audio_drain_ring", {{"ms", uint}}, direct, c::audio_drain_ring},
      answering_write_failed({"lecture_audio_start",
                              {kVault, kDir, {"format", optional_string}, {"errors", channel}},
                              blocking,
                              c::lecture_audio_start}),
      answering_write_failed({"lecture_audio_stop", {}, blocking, c::lecture_audio_stop}),

      not_built("media_stage", {}, blocking, kMedia, media_stage_shape()),
      not_built("media_probe", {kId}, blocking, kMedia),
      not_built("media_decode", {kId, kVault, kDir, {"progress", channel}}, blocking, kMedia),
      not_built("media_cancel", {kId}, direct, kMedia),
      not_built("media_pcm", {kId, {"fromMs", uint}, {"toMs", uint}}, blocking, kMedia),
      not_built("media_release", {kId}, blocking, kMedia),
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

// These rows have the same form as those of the command table and follow the same contract between
// declared arguments and accessors. A name that also appears in the command table would not be
// reached here, as that table is asked first.
std::vector<CommandSpec> shell_facilities() {
  namespace c = commands;
  // Some argument rules are looser than they look. The payload of shell_emit may be any JSON
  // value, and json() hands the body null for an explicit null. For shell_ws_send both text and
  // base64 are optional, so the specs accept a call with both or with neither, and choosing
  // between them is left to the body.
  return {
      // A dialog waits for the user.
      {"shell_pick_folder",
       {{"title", optional_string}, {"start", optional_string}},
       blocking,
       c::shell_pick_folder},
      {"shell_app_version", {}, direct, c::shell_app_version},
      {"shell_emit", {{"event", string}, {"payload", any}}, direct, c::shell_emit},
      {"shell_set_background",
       {{"window", string}, {"color", string}},
       direct,
       c::shell_set_background},
      {"shell_start_drag", {{"window", string}}, direct, c::shell_start_drag},
      // Waits for the handshake.
      {"shell_ws_connect",
       {{"url", string}, {"headers", string_pairs}, {"channel", channel}},
       blocking,
       c::shell_ws_connect},
      {"shell_ws_send",
       {kId, {"text", optional_string}, {"base64", optional_string}},
       direct,
       c::shell_ws_send},
      {"shell_ws_close", {kId, {"code", uint}, {"reason", string}}, direct, c::shell_ws_close},
  };
}

}  // namespace vorn
