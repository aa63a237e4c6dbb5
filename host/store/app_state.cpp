/*
 * Stores each blob as one file and lets only names from a fixed table reach the file system. Load
 * and save both ask app_state_limit() first, and only then build a path with blob_path(). Saving
 * checks size and shape before it writes; loading checks only that the text is valid UTF-8.
 */
#include "store/app_state.h"

#include <array>
#include <utility>

#include "core/atomic_write.h"
#include "core/json_text.h"
#include "core/utf8.h"
#include "core/whole_file.h"

namespace vorn {

namespace {

constexpr std::uintmax_t kKiB = 1024;

// A fixed list keeps the name from ever becoming a path of its own choosing.
constexpr std::array<std::pair<std::string_view, std::uintmax_t>, 8> kBlobs = {{
    {"official-usage", 256 * kKiB},
    {"official-telemetry", 256 * kKiB},
    {"official-telemetry-live", 256 * kKiB},
    {"official-reports", 256 * kKiB},
    {"byok-usage", 256 * kKiB},
    {"ear-script", 256 * kKiB},
    // The prompter's script library holds whole texts.
    {"ear-scripts", 8 * kKiB* kKiB},
    {"model-defaults", 256 * kKiB},
}};

// Expects a name that app_state_limit() has accepted, as it puts it into the path unchecked.
std::filesystem::path blob_path(const std::filesystem::path& data_dir, std::string_view name) {
  return data_dir / kStateDir / (std::string(name) + ".json");
}

Result<void> delete_blob(const std::filesystem::path& path) {
  std::error_code ec;
  // A missing file is no error for remove(), so `ec` stays clear and the deletion counts as done.
  std::filesystem::remove(path, ec);
  if (ec) return fail("state.write_failed", ec);
  return {};
}

}  // namespace

std::optional<std::uintmax_t> app_state_limit(std::string_view name) {
  for (const auto& [known, limit] : kBlobs) {
    if (known == name) return limit;
  }
  return std::nullopt;
}

Result<std::optional<std::string>> app_state_load(const std::filesystem::path& data_dir,
                                                  std::string_view name) {
  if (!app_state_limit(name)) return fail("state.invalid_name");
  // The limits apply on save only, so a larger file that is already there still loads.
  auto text = read_whole_file(blob_path(data_dir, name), kNoSizeLimit, LinkPolicy::follow);
  if (!text) return fail("state.read_failed", text.error().ec);
  std::optional<std::string>& blob = *text;
  // The text crosses the bridge as a JSON string, which must be UTF-8.
  if (blob && !is_valid_utf8(*blob)) return fail("state.read_failed", "invalid data");
  // `blob` is a reference into `text`, so without the move the whole string would be copied.
  return std::move(blob);
}

Result<void> app_state_save(const std::filesystem::path& data_dir, std::string_view name,
                            const std::optional<std::string>& json) {
  const auto limit = app_state_limit(name);
  if (!limit) return fail("state.invalid_name");
  const auto path = blob_path(data_dir, name);
  // Deletion comes before the checks below, which need a text to look at.
  if (!json) return delete_blob(path);
  // The cheap size check goes first, so that an oversized text is never parsed.
  if (json->size() > *limit) return fail("state.too_large");
  if (!is_json_object_text(*json)) return fail("state.invalid_json");
  if (auto written = atomic_write(path, *json); !written) {
    return fail("state.write_failed", written.error());
  }
  return {};
}

}  // namespace vorn
