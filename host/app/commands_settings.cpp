/*
 * Loads and saves settings, named app-state blobs and glossaries as text. Settings and app state
 * live under the data directory, which is resolved first, so without one these commands fail
 * before the store is called. Glossaries are found by the vault and folder the caller names
 * instead. JSON text is passed on as it came, without being parsed here.
 */
#include "app/command_bodies.h"
#include "core/data_dir.h"
#include "store/app_state.h"
#include "store/glossary_files.h"
#include "store/settings_files.h"

namespace vorn::commands {

namespace {

// Keeps absent apart from empty: no stored text answers null, an empty one answers "".
Json text_or_null(std::optional<std::string> text) {
  return text ? Json(std::move(*text)) : Json(nullptr);
}

}  // namespace

Result<Payload> settings_load(const CommandContext&) {
  const auto dir = VORN_TRY(data_dir());
  return text_or_null(VORN_TRY(vorn::settings_load(dir)));
}

Result<Payload> settings_save(const CommandContext& c) {
  const auto dir = VORN_TRY(data_dir());
  VORN_TRY(vorn::settings_save(dir, c.string("json")));
  return Json(nullptr);
}

Result<Payload> settings_backup_corrupt(const CommandContext& c) {
  const auto dir = VORN_TRY(data_dir());
  return Json(VORN_TRY(vorn::settings_backup_corrupt(dir, c.string("stamp"))));
}

Result<Payload> app_state_load(const CommandContext& c) {
  const auto dir = VORN_TRY(data_dir());
  return text_or_null(VORN_TRY(vorn::app_state_load(dir, c.string("name"))));
}

// `json` null (or absent) deletes the blob.
Result<Payload> app_state_save(const CommandContext& c) {
  const auto dir = VORN_TRY(data_dir());
  VORN_TRY(vorn::app_state_save(dir, c.string("name"), c.optional_string("json")));
  return Json(nullptr);
}

Result<Payload> glossary_load(const CommandContext& c) {
  return text_or_null(VORN_TRY(vorn::glossary_load(c.string("vault"), c.string("folder"))));
}

Result<Payload> glossary_save(const CommandContext& c) {
  VORN_TRY(vorn::glossary_save(c.string("vault"), c.string("folder"), c.string("json")));
  return Json(nullptr);
}

}  // namespace vorn::commands
