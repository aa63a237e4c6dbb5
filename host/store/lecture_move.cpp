#include "store/lecture_move.h"

#include <fcntl.h>
#include <sys/stat.h>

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
#include "store/names.h"
#include "store/vault_dir.h"
#include "store/vault_layout.h"
#include "store/vault_paths.h"

namespace vorn {
namespace fs = std::filesystem;
using store_error::kBadPath;
// Keeps the record's keys in the order the page wrote them.
using Record = nlohmann::ordered_json;

namespace {

// The lecture's own directory entry: the directory it is really in, and its
// name there. Found from the open lecture, so a link on the way to it does
// not count as its place.
struct Place {
  UniqueFd parent;
  std::string name;
};

bool same_file(int a, int b) {
  struct stat first {};
  struct stat second {};
  return ::fstat(a, &first) == 0 && ::fstat(b, &second) == 0 && first.st_dev == second.st_dev &&
         first.st_ino == second.st_ino;
}

Result<Place> place_of(const VaultDir& lecture, const VaultDir& root) {
  // A link that leads back to the vault itself is no lecture to move.
  if (same_file(lecture.fd.get(), root.fd.get())) return fail(kBadPath);
  UniqueFd parent(::openat(lecture.fd.get(), "..", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  std::string name = lecture.path.filename().string();
  if (!parent.valid() || name.empty()) return fail(kBadPath);
  return Place{std::move(parent), std::move(name)};
}

Result<VaultDir> target_root(const VaultDir& vault_root, const std::optional<std::string>& folder) {
  if (!folder) {
    return ensure_dir_below(
        vault_root, fs::path(vault_layout::kHiddenDir) / fs::path(vault_layout::kRecordingsDir));
  }
  if (!is_valid_folder_name(*folder)) return fail(kBadPath);
  auto root = VORN_TRY(open_below(vault_root, *folder));
  if (!root) return fail(kBadPath);
  return std::move(*root);
}

Result<Record> read_lecture_record(const VaultDir& lecture) {
  const auto read = read_text_at(lecture.fd.get(), "lecture.json");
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
std::error_code rename_no_replace(const Place& from, int to_dir, const std::string& to_name) {
  if (::renameat2(from.parent.get(), from.name.c_str(), to_dir, to_name.c_str(),
                  RENAME_NOREPLACE) == 0) {
    return {};
  }
  if (errno != EINVAL && errno != ENOSYS) return {errno, std::generic_category()};
  // A file system without the flag: the existence check before is all we have.
  if (::renameat(from.parent.get(), from.name.c_str(), to_dir, to_name.c_str()) == 0) return {};
  return {errno, std::generic_category()};
}

bool name_taken(int dir, const std::string& name) {
  struct stat info {};
  return ::fstatat(dir, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 || errno != ENOENT;
}

Result<std::string> move_to_free_name(const Place& lecture, const VaultDir& root) {
  for (int n = 1; n <= vault_layout::kMaxMoveNameCounter; ++n) {
    std::string candidate = numbered_lecture_name(lecture.name, n);
    if (name_taken(root.fd.get(), candidate)) continue;
    const std::error_code ec = rename_no_replace(lecture, root.fd.get(), candidate);
    if (!ec) return candidate;
    if (ec != std::errc::file_exists && ec != std::errc::directory_not_empty) {
      return fail(store_error::kWriteFailed);
    }
  }
  return fail(store_error::kLectureCreateFailed);
}

// The move already happened and is what the user asked for; a record that
// still names the old folder is only stale metadata. The lecture is still the
// directory held open, wherever it now is.
void record_folder(Record record, const VaultDir& lecture,
                   const std::optional<std::string>& folder) {
  record["folder"] = folder ? Record(*folder) : Record(nullptr);
  const std::string text = record.dump(2, ' ', false, Record::error_handler_t::replace);
  if (auto written = atomic_write_at(lecture.fd.get(), "lecture.json", text); !written) {
    log_warn("record metadata update failed after move: " + store_io_error(written.error()).text());
  }
}

Result<std::string> relative_dir(const VaultDir& vault_root, const fs::path& moved) {
  if (!is_strictly_inside(moved, vault_root.path)) return fail(kBadPath);
  return moved.lexically_relative(vault_root.path).generic_string();
}

}  // namespace

Result<std::string> lecture_move(std::string_view vault, std::string_view dir,
                                 const std::optional<std::string>& folder) {
  auto found = VORN_TRY(open_lecture_dir(vault, dir));
  if (!found) return fail(kBadPath);
  const VaultDir& lecture = *found;
  const VaultDir vault_root = VORN_TRY(open_vault_root(vault));
  const VaultDir root = VORN_TRY(target_root(vault_root, folder));
  const Place place = VORN_TRY(place_of(lecture, vault_root));
  if (same_file(place.parent.get(), root.fd.get())) return std::string(dir);
  // Everything the move reads is read before anything changes.
  Record record = VORN_TRY(read_lecture_record(lecture));
  const std::string name = VORN_TRY(move_to_free_name(place, root));
  record_folder(std::move(record), lecture, folder);
  return relative_dir(vault_root, root.path / name);
}

}  // namespace vorn
