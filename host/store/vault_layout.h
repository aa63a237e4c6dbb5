// The fixed names and limits of the vault tree, shared by every store command.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace vorn::vault_layout {

// The host's hidden area of a vault and of each folder.
inline constexpr std::string_view kHiddenDir = ".vorn";
// Under .vorn: lectures that belong to no folder, and trashed items.
inline constexpr std::string_view kRecordingsDir = "recordings";
inline constexpr std::string_view kTrashDir = "trash";
// The default folder; its lectures count as unfiled.
inline constexpr std::string_view kDefaultFolder = "未分类";
// The web interface's view of unfiled lectures; never a real folder.
inline constexpr std::string_view kRecentView = "最近";
// A folder's reference materials.
inline constexpr std::string_view kMaterialsDir = "资料";
// Inside (folder)/.vorn or (scope)/.vorn.
inline constexpr std::string_view kFolderRecord = "folder.json";
inline constexpr std::string_view kGlossaryFile = "glossary.json";
inline constexpr std::string_view kMaterialTextDir = "material-text";

// Prefix of a scope that names a lecture directory instead of a folder.
inline constexpr std::string_view kLectureScopePrefix = "lecture:";

// The only files a `file` argument may name inside a lecture directory.
inline constexpr std::array<std::string_view, 10> kLectureFiles = {
    "lecture.json",
    "sentences.jsonl",
    "events.jsonl",
    "transcript.md",
    "transcript.generated.md",
    "notes.md",
    "notes.generated.md",
    "qa.md",
    "qa.generated.md",
    "qa.jsonl",
};

inline constexpr std::size_t kMaxLectureNameBytes = 120;
inline constexpr std::size_t kMaxFolderNameBytes = 180;
// A text file of exactly this size is still accepted.
inline constexpr std::uintmax_t kMaxTextFileBytes = std::uintmax_t{8} * 1024 * 1024;
inline constexpr std::uintmax_t kMaxImportBytes = std::uintmax_t{20} * 1024 * 1024;
// Entries read from one listing root; the rest are ignored.
inline constexpr std::size_t kMaxListingEntries = 10'000;
// Highest counter tried for a free lecture directory name.
inline constexpr int kMaxOpenNameCounter = 99;
inline constexpr int kMaxMoveNameCounter = 999;

}  // namespace vorn::vault_layout
