// The bodies of the bridge's commands and of the shell facilities, one
// function per name and named like it. The command table wires each name to
// its arguments, run mode and body; the bodies live in per-topic files.
#pragma once

#include "app/command.h"

namespace vorn::commands {

using Body = Result<Payload>(const CommandContext&);

// commands_vault.cpp
Body vault_default_path, vault_prepare, vault_open_folder;

// commands_lecture.cpp
Body lecture_open, lecture_list, lecture_read, lecture_write, lecture_write_generated,
    lecture_append, lecture_move, lecture_reveal, lecture_discard, lecture_recover;

// commands_lecture_audio.cpp
Body lecture_audio_files, lecture_audio_start, lecture_audio_stop;

// commands_settings.cpp: settings_*, app_state_*, glossary_*
Body settings_load, settings_save, settings_backup_corrupt, app_state_load, app_state_save,
    glossary_load, glossary_save;

// commands_secret.cpp
Body secret_get, secret_set, secret_del;

// commands_llm_models.cpp
Body llm_models_get;

// commands_diagnostics.cpp: log_*, crash_*, devmon_*
Body log_write, log_tail, crash_take, crash_ack, devmon_append, devmon_dir, devmon_stats;

// commands_window.cpp: main_*, quit_ack, app_quit, shell_set_background, shell_start_drag
Body main_show, main_hide, quit_ack, app_quit, shell_set_background, shell_start_drag;

// commands_desktop.cpp: tray_*, hotkeys_set, floating_*
Body tray_ready, tray_update, hotkeys_set, floating_is_visible, floating_set_visible,
    floating_toggle, floating_pin, floating_reset_bounds, floating_prepare, floating_release;

// commands_audio.cpp
Body audio_capabilities, audio_list_devices, audio_list_programs, audio_start, audio_stop,
    audio_drain_ring;

// commands_shell.cpp: the other shell facilities
Body shell_pick_folder, shell_app_version, shell_emit, shell_ws_connect, shell_ws_send,
    shell_ws_close;

}  // namespace vorn::commands
