// Lists every lecture of a vault for the library view, newest first.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/error.h"
#include "store/lecture_summary.h"

namespace vorn {

// The user's folders: directories directly in the vault with valid folder
// names, except "最近" and "未分类", in byte order. "lecture.bad_vault" when
// the vault's entries cannot be read.
Result<std::vector<std::string>> user_folder_names(const std::filesystem::path& vault_root);

// A directory whose sub-directories are lectures.
struct LectureRoot {
  std::string relative;               // "/"-separated, as it starts each `dir`
  std::optional<std::string> folder;  // the folder its lectures belong to
};

// .vorn/recordings, "未分类" and every user folder, in that order.
Result<std::vector<LectureRoot>> lecture_roots(const std::filesystem::path& vault_root);

// Lectures of .vorn/recordings, of "未分类" and of every user folder, read
// from their lecture.json, sorted by start time with the newest first. A
// root or a lecture that cannot be read is left out; only an unusable vault
// fails the call.
Result<std::vector<LectureSummary>> lecture_list(std::string_view vault);

}  // namespace vorn
