#include <string>

#include "core/whole_file.h"
#include "store/settings_files.h"

namespace vorn {

namespace {

constexpr std::string_view kBackupFailed = "settings.backup_failed";
constexpr std::size_t kMaxStampChars = 32;
// The first candidate carries no counter; the next ones end in -2 to -99.
constexpr int kLastBackupCounter = 99;

bool is_valid_stamp(std::string_view stamp) {
  if (stamp.empty() || stamp.size() > kMaxStampChars) return false;
  for (const char c : stamp) {
    const bool allowed =
        (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-';
    if (!allowed) return false;
  }
  return true;
}

std::string backup_name(std::string_view stamp, int counter) {
  std::string name(kSettingsFile);
  name += ".corrupt-";
  name += stamp;
  if (counter > 1) name += "-" + std::to_string(counter);
  return name;
}

// Exclusive creation rather than the atomic replace: an earlier backup under
// the same name must never be overwritten.
Result<std::string> write_first_free(const std::filesystem::path& folder, std::string_view stamp,
                                     std::string_view bytes) {
  for (int counter = 1; counter <= kLastBackupCounter; ++counter) {
    std::string name = backup_name(stamp, counter);
    auto created = create_new_file(folder / name, bytes);
    if (created) return name;
    if (created.error() != std::errc::file_exists) return fail(kBackupFailed, created.error());
  }
  return fail(kBackupFailed, "AlreadyExists");
}

}  // namespace

Result<std::string> settings_backup_corrupt(const std::filesystem::path& data_dir,
                                            std::string_view stamp) {
  if (!is_valid_stamp(stamp)) return fail(kBackupFailed, "bad_stamp");
  const std::filesystem::path settings = data_dir / kSettingsFile;
  // The corrupt file may hold any bytes, so it is copied raw and unlimited.
  auto bytes = read_whole_file(settings, kNoSizeLimit, LinkPolicy::follow);
  if (!bytes) return fail(kBackupFailed, bytes.error().ec);
  const std::optional<std::string>& content = *bytes;
  if (!content) {
    return fail(kBackupFailed, std::make_error_code(std::errc::no_such_file_or_directory));
  }
  if (!settings.has_parent_path()) return fail(kBackupFailed, "bad_path");
  return write_first_free(settings.parent_path(), stamp, *content);
}

}  // namespace vorn
