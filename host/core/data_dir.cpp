/*
 * Chooses the data folder from environment variables, taking the first usable one without creating
 * it or checking that it exists.
 */
#include "core/data_dir.h"

#include <cstdlib>
#include <optional>
#include <string_view>

namespace vorn {

namespace {

std::optional<std::filesystem::path> env_path(const char* name) {
  const char* value = std::getenv(name);
  if (!value || std::string_view(value).empty()) return std::nullopt;
  return std::filesystem::path(value);
}

}  // namespace

Result<std::filesystem::path> data_dir() {
  if (auto dir = env_path("VORN_DATA_DIR")) return *dir;
  if (auto appdata = env_path("APPDATA")) return *appdata / "vorn";
  // A relative path would change meaning with the working directory, so it is skipped and HOME is
  // tried next.
  if (auto data_home = env_path("XDG_DATA_HOME"); data_home && data_home->is_absolute()) {
    return *data_home / "vorn";
  }
  if (auto home = env_path("HOME"); home && home->is_absolute()) {
    return *home / ".local" / "share" / "vorn";
  }
  return fail("paths.no_data_dir");
}

}  // namespace vorn
