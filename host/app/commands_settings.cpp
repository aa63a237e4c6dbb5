#include "app/arg_shapes.h"
#include "app/command_parts.h"
#include "app/data_dir.h"
#include "store/app_state.h"
#include "store/glossary_files.h"
#include "store/secret_store.h"
#include "store/settings_files.h"

namespace vorn {

using enum ArgType;
using enum RunMode;

namespace {

Json text_or_null(std::optional<std::string> text) {
  return text ? Json(std::move(*text)) : Json(nullptr);
}

}  // namespace

// The secret commands talk to the keyring over D-Bus and may wait on an
// unlock prompt, so they run on the blocking pool, never on a network thread.
std::vector<CommandSpec> settings_commands() {
  return {
      {"glossary_load",
       {kVault, {"folder", string}},
       blocking,
       [](const CommandContext& c) -> Result<Payload> {
         return text_or_null(VORN_TRY(glossary_load(c.string("vault"), c.string("folder"))));
       }},
      {"glossary_save",
       {kVault, {"folder", string}, {"json", string}},
       blocking,
       [](const CommandContext& c) -> Result<Payload> {
         VORN_TRY(glossary_save(c.string("vault"), c.string("folder"), c.string("json")));
         return Json(nullptr);
       }},
      {"settings_load",
       {},
       blocking,
       [](const CommandContext&) -> Result<Payload> {
         const auto dir = VORN_TRY(data_dir());
         return text_or_null(VORN_TRY(settings_load(dir)));
       }},
      {"settings_save",
       {{"json", string}},
       blocking,
       [](const CommandContext& c) -> Result<Payload> {
         const auto dir = VORN_TRY(data_dir());
         VORN_TRY(settings_save(dir, c.string("json")));
         return Json(nullptr);
       }},
      {"settings_backup_corrupt",
       {{"stamp", string}},
       blocking,
       [](const CommandContext& c) -> Result<Payload> {
         const auto dir = VORN_TRY(data_dir());
         return Json(VORN_TRY(settings_backup_corrupt(dir, c.string("stamp"))));
       }},
      {"app_state_load",
       {{"name", string}},
       blocking,
       [](const CommandContext& c) -> Result<Payload> {
         const auto dir = VORN_TRY(data_dir());
         return text_or_null(VORN_TRY(app_state_load(dir, c.string("name"))));
       }},
      // `json` null (or absent) deletes the blob.
      {"app_state_save",
       {{"name", string}, {"json", optional_string}},
       blocking,
       [](const CommandContext& c) -> Result<Payload> {
         const auto dir = VORN_TRY(data_dir());
         VORN_TRY(app_state_save(dir, c.string("name"), c.optional_string("json")));
         return Json(nullptr);
       }},
      {"secret_get",
       {{"id", string}},
       blocking,
       [](const CommandContext& c) -> Result<Payload> {
         return text_or_null(VORN_TRY(process_secret_store().get(c.string("id"))));
       }},
      {"secret_set",
       {{"id", string}, {"value", string}},
       blocking,
       [](const CommandContext& c) -> Result<Payload> {
         VORN_TRY(process_secret_store().set(c.string("id"), c.string("value")));
         return Json(nullptr);
       }},
      {"secret_del",
       {{"id", string}},
       blocking,
       [](const CommandContext& c) -> Result<Payload> {
         VORN_TRY(process_secret_store().del(c.string("id")));
         return Json(nullptr);
       }},
  };
}

}  // namespace vorn
