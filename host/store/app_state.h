// The web interface's small persistent state blobs, one JSON object per known
// name under state/ in the data directory.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "core/error.h"

namespace vorn {

inline constexpr std::string_view kStateDir = "state";

// The byte limit of a blob on save, or nullopt for a name that is not one of
// the known blobs.
std::optional<std::uintmax_t> app_state_limit(std::string_view name);

// The blob's text, or nullopt when absent. "state.invalid_name",
// "state.read_failed: <kind>".
Result<std::optional<std::string>> app_state_load(const std::filesystem::path& data_dir,
                                                  std::string_view name);

// Replaces the blob with `json`, or deletes it when `json` is nullopt (a
// missing blob counts as deleted). "state.invalid_name", "state.too_large",
// "state.invalid_json", "state.write_failed: <kind>".
Result<void> app_state_save(const std::filesystem::path& data_dir, std::string_view name,
                            const std::optional<std::string>& json);

}  // namespace vorn
