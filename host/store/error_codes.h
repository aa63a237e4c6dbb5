// Error codes shared by the vault store commands.
#pragma once

#include <string_view>

namespace vorn::store_error {

inline constexpr std::string_view kNotAbsolute = "vault.not_absolute";
inline constexpr std::string_view kIsRoot = "vault.is_root";
inline constexpr std::string_view kNotADirectory = "vault.not_a_directory";
inline constexpr std::string_view kNotWritable = "vault.not_writable";
inline constexpr std::string_view kCreateFailed = "vault.create_failed";
inline constexpr std::string_view kNoDocumentsDir = "vault.no_documents_dir";

inline constexpr std::string_view kBadVault = "lecture.bad_vault";
// Covers a scope or file path that breaks the naming rules as well as a symbolic link found where
// a plain file is expected.
inline constexpr std::string_view kBadPath = "lecture.bad_path";
inline constexpr std::string_view kBadFile = "lecture.bad_file";
// The limit itself is still allowed; only a text longer than it gets this code.
inline constexpr std::string_view kTooLarge = "lecture.too_large";
inline constexpr std::string_view kMoved = "lecture.moved";
// store_io_error picks this code when is_busy accepts the system error, and kWriteFailed for the
// rest.
inline constexpr std::string_view kBusy = "lecture.busy";
inline constexpr std::string_view kWriteFailed = "lecture.write_failed";
inline constexpr std::string_view kLectureCreateFailed = "lecture.create_failed";
inline constexpr std::string_view kConflict = "lecture.conflict";
inline constexpr std::string_view kOpenFailed = "lecture.open_failed";

}  // namespace vorn::store_error
