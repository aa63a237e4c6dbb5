// Reading and writing a lecture's text files: the read that answers null for
// a missing file, and the whole-file write with its optional check that the
// file still holds what the page last saw.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "core/error.h"

namespace vorn {

// The whole file as UTF-8 text, or nullopt when it does not exist. Files
// above 8 MiB give "lecture.too_large"; other failures and invalid UTF-8 give
// "lecture.busy: ..." or "lecture.write_failed: ...".
Result<std::optional<std::string>> read_text_file(const std::filesystem::path& path);

// The lecture file resolved inside the vault, then read as above.
Result<std::optional<std::string>> lecture_read(std::string_view vault, std::string_view dir,
                                                std::string_view file);

// "lecture.moved" unless the directory holding `file` still exists as a
// directory: the lecture was moved, trashed or deleted under the page.
Result<void> require_lecture_dir(const std::filesystem::path& file);

// With `expect`, writes only when the file exists and holds exactly that
// text, else "lecture.conflict"; without it, writes unconditionally. The
// write is the crash-safe atomic write.
Result<void> lecture_write(std::string_view vault, std::string_view dir, std::string_view file,
                           std::string_view content, const std::optional<std::string>& expect);

// Adds `line` at the end of the file in one write, on a line of its own: a
// line feed is put first when the file does not end with one, and the line's
// own trailing carriage returns and line feeds are replaced by one line feed.
// The file is locked (flock) from that look to the write, so concurrent
// appends cannot make each other look unterminated; a lock held by another
// program is waited for like a busy file.
Result<void> lecture_append(std::string_view vault, std::string_view dir, std::string_view file,
                            std::string_view line);

}  // namespace vorn
