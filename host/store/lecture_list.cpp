/*
 * Turns a vault path into one sorted list of lecture summaries. lecture_list opens the vault, gets
 * the directories to search from lecture_roots, and hands each in turn to list_root, which appends
 * what it finds to one shared vector. A failure below the vault's own level only shortens the
 * list. The order of the roots matters, because the final sort is stable and keeps it among equal
 * start times.
 */
#include "store/lecture_list.h"

#include <algorithm>
#include <optional>

#include "core/json_text.h"
#include "store/error_codes.h"
#include "store/lecture_text.h"
#include "store/names.h"
#include "store/vault_dir.h"
#include "store/vault_layout.h"
#include "store/vault_paths.h"

namespace vorn {
namespace fs = std::filesystem;
using vault_layout::kDefaultFolder;

namespace {

// The lecture's record, read through the lecture directory opened below the
// vault's root: a link counts only where it really leads, and only inside
// the vault.
std::optional<nlohmann::json> read_record(const VaultDir& vault_root, const std::string& dir) {
  // The result has two layers, an error and an empty optional. Both become nullopt, so the caller
  // skips the lecture without learning why.
  const auto opened = open_below(vault_root, dir);
  if (!opened) return std::nullopt;
  const std::optional<VaultDir>& lecture = *opened;
  if (!lecture.has_value()) return std::nullopt;
  const auto read = read_text_at(lecture->fd.get(), "lecture.json");
  if (!read) return std::nullopt;
  const std::optional<std::string>& text = *read;
  if (!text.has_value()) return std::nullopt;
  return parse_json(*text);
}

void list_root(const VaultDir& vault_root, const LectureRoot& root,
               std::vector<LectureSummary>& out) {
  const auto opened = open_below(vault_root, root.relative);
  if (!opened) return;
  const std::optional<VaultDir>& root_dir = *opened;
  if (!root_dir.has_value()) return;
  std::error_code ec;
  fs::directory_iterator entries(root_dir->path, ec);
  std::size_t read = 0;
  // Entries count before they are checked, so plain files use up the limit too. A failed increment
  // ends the loop but keeps what was already listed.
  for (; !ec && entries != fs::directory_iterator() && read < vault_layout::kMaxListingEntries;
       entries.increment(ec), ++read) {
    std::string dir = root.relative + "/" + entries->path().filename().string();
    if (!is_lecture_dir_shape(dir)) continue;
    if (auto record = read_record(vault_root, dir)) {
      out.push_back(summarise_record(*record, std::move(dir), root.folder));
    }
  }
}

}  // namespace

Result<std::vector<LectureRoot>> lecture_roots(const fs::path& vault_root) {
  std::vector<LectureRoot> roots;
  roots.push_back(
      {std::string(vault_layout::kHiddenDir) + "/" + std::string(vault_layout::kRecordingsDir),
       std::nullopt});
  roots.push_back({std::string(kDefaultFolder), std::nullopt});
  // Here the name is both path and folder; the two roots above carry no folder, so their lectures
  // count as unfiled.
  for (std::string& name : VORN_TRY(user_folder_names(vault_root))) {
    roots.push_back({name, name});
  }
  return roots;
}

Result<std::vector<std::string>> user_folder_names(const fs::path& vault_root) {
  std::error_code ec;
  fs::directory_iterator entries(vault_root, ec);
  if (ec) return fail(store_error::kBadVault);
  std::vector<std::string> names;
  // A failed increment makes the iterator equal to the end, so only the check after the loop tells
  // a broken listing from a complete one.
  for (; entries != fs::directory_iterator(); entries.increment(ec)) {
    std::string name = entries->path().filename().string();
    std::error_code type_ec;
    if (name == kDefaultFolder || !is_valid_folder_name(name)) continue;
    if (entries->is_directory(type_ec)) names.push_back(std::move(name));
  }
  if (ec) return fail(store_error::kBadVault);
  std::ranges::sort(names);
  return names;
}

Result<std::vector<LectureSummary>> lecture_list(std::string_view vault) {
  const VaultDir vault_root = VORN_TRY(open_vault_root(vault));
  std::vector<LectureSummary> lectures;
  for (const LectureRoot& root : VORN_TRY(lecture_roots(vault_root.path))) {
    list_root(vault_root, root, lectures);
  }
  // A lecture without a start time has 0 and so sorts last.
  std::ranges::stable_sort(lectures, [](const LectureSummary& a, const LectureSummary& b) {
    return a.started_at > b.started_at;
  });
  return lectures;
}

}  // namespace vorn
