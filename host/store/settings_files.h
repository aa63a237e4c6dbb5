// The settings record in the data directory: the web interface owns its
// meaning; the host stores the text as given, within a size limit, and copies
// an unusable file aside before the page replaces it.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "core/error.h"

namespace vorn {

inline constexpr std::string_view kSettingsFile = "settings.json";
// A text of exactly this size is still saved.
inline constexpr std::uintmax_t kMaxSettingsBytes = std::uintmax_t{1024} * 1024;

// The text of settings.json in `data_dir`, or nullopt when there is none.
// "settings.read_failed: <kind>", "settings.not_utf8".
Result<std::optional<std::string>> settings_load(const std::filesystem::path& data_dir);

// Replaces settings.json with `json` unchanged. "settings.too_large",
// "settings.invalid_json" (not one JSON object), "settings.write_failed: <kind>".
Result<void> settings_save(const std::filesystem::path& data_dir, std::string_view json);

// Copies settings.json byte for byte to "settings.json.corrupt-<stamp>" (or
// that name with "-2" to "-99" when taken) and returns the copy's file name;
// settings.json stays. Failures: "settings.backup_failed" with a detail.
Result<std::string> settings_backup_corrupt(const std::filesystem::path& data_dir,
                                            std::string_view stamp);

}  // namespace vorn
