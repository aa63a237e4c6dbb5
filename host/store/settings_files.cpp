#include "store/settings_files.h"

#include "core/atomic_write.h"
#include "core/json_text.h"
#include "core/utf8.h"
#include "core/whole_file.h"

namespace vorn {

Result<std::optional<std::string>> settings_load(const std::filesystem::path& data_dir) {
  // No size limit of its own on reading: the page must see whatever is there
  // to decide whether to back it up.
  auto text = read_whole_file(data_dir / kSettingsFile, kNoSizeLimit, LinkPolicy::follow);
  if (!text) return fail("settings.read_failed", text.error().ec);
  std::optional<std::string>& settings = *text;
  if (settings && !is_valid_utf8(*settings)) return fail("settings.not_utf8");
  return std::move(settings);
}

Result<void> settings_save(const std::filesystem::path& data_dir, std::string_view json) {
  if (json.size() > kMaxSettingsBytes) return fail("settings.too_large");
  if (!is_json_object_text(json)) return fail("settings.invalid_json");
  if (auto written = atomic_write(data_dir / kSettingsFile, json); !written) {
    return fail("settings.write_failed", written.error());
  }
  return {};
}

}  // namespace vorn
