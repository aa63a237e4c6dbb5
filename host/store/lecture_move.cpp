#include "store/lecture_move.h"

#include <fcntl.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>

#include <nlohmann/json.hpp>

#include "core/atomic_write.h"
#include "core/json_text.h"
#include "core/log.h"
#include "store/error_codes.h"
#include "store/io_error.h"
#include "store/lecture_open.h"
#include "store/lecture_text.h"
#include "store/vault_layout.h"
#include "store/vault_paths.h"

namespace vorn {
namespace fs = std::filesystem;
using store_error::kBadPath;
// Keeps the record's keys in the order the page wrote them.
using Record = nlohmann::ordered_json;

namespace {

Result<fs::path> target_root(std::string_view vault, const std::optional<std::string>& folder) {
  if (!folder) {
    const fs::path vault_root = VORN_TRY(canonical_vault(vault));
    return ensure_subfolder(
        vault_root, fs::path(vault_layout::kHiddenDir) / fs::path(vault_layout::kRecordingsDir));
  }
  const fs::path joined = VORN_TRY(resolve_folder(vault, *folder));
  std::error_code ec;
  fs::path root = fs::canonical(joined, ec);
  if (ec || !fs::is_directory(root, ec)) return fail(kBadPath);
  return root;
}

Result<Record> read_lecture_record(std::string_view vault, std::string_view dir) {
  const auto read = read_text_file(VORN_TRY(resolve_lecture_file(vault, dir, "lecture.json")));
  if (!read) return fail(kBadPath);
  const std::optional<std::string>& text = *read;
  if (!text) return fail(kBadPath);
  auto record = parse_ordered_json(*text);
  if (!record || !record->is_object()) return fail(store_error::kBadFile);
  return std::move(*record);
}

// Never replaces anything: RENAME_NOREPLACE turns a name taken between the
// check and the rename into "already exists" instead of swallowing an empty
// directory that appeared there.
std::error_code rename_no_replace(const fs::path& from, const fs::path& to) {
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return {};
  if (errno != EINVAL && errno != ENOSYS) return {errno, std::generic_category()};
  // A file system without the flag: the existence check before is all we have.
  if (::rename(from.c_str(), to.c_str()) == 0) return {};
  return {errno, std::generic_category()};
}

bool exists_unfollowed(const fs::path& path) {
  std::error_code ec;
  const auto status = fs::symlink_status(path, ec);
  return status.type() != fs::file_type::not_found && status.type() != fs::file_type::none;
}

Result<fs::path> move_to_free_name(const fs::path& lecture, const fs::path& root) {
  const std::string name = lecture.filename().string();
  for (int n = 1; n <= vault_layout::kMaxMoveNameCounter; ++n) {
    const fs::path candidate = root / numbered_lecture_name(name, n);
    if (exists_unfollowed(candidate)) continue;
    const std::error_code ec = rename_no_replace(lecture, candidate);
    if (!ec) return candidate;
    if (ec != std::errc::file_exists && ec != std::errc::directory_not_empty) {
      return fail(store_error::kWriteFailed);
    }
  }
  return fail(store_error::kLectureCreateFailed);
}

// The move already happened and is what the user asked for; a record that
// still names the old folder is only stale metadata.
void record_folder(Record record, const fs::path& lecture,
                   const std::optional<std::string>& folder) {
  record["folder"] = folder ? Record(*folder) : Record(nullptr);
  const std::string text = record.dump(2, ' ', false, Record::error_handler_t::replace);
  if (auto written = atomic_write(lecture / "lecture.json", text); !written) {
    log_warn("record metadata update failed after move: " + store_io_error(written.error()).text());
  }
}

Result<std::string> relative_dir(std::string_view vault, const fs::path& lecture) {
  const fs::path vault_root = VORN_TRY(canonical_vault(vault));
  if (!is_strictly_inside(lecture, vault_root)) return fail(kBadPath);
  return lecture.lexically_relative(vault_root).generic_string();
}

}  // namespace

Result<std::string> lecture_move(std::string_view vault, std::string_view dir,
                                 const std::optional<std::string>& folder) {
  const fs::path lecture = VORN_TRY(resolve_lecture_dir(vault, dir));
  const fs::path root = VORN_TRY(target_root(vault, folder));
  if (lecture.parent_path() == root) return std::string(dir);
  Record record = VORN_TRY(read_lecture_record(vault, dir));
  const fs::path moved = VORN_TRY(move_to_free_name(lecture, root));
  record_folder(std::move(record), moved, folder);
  return relative_dir(vault, moved);
}

}  // namespace vorn
