// Reading and writing a lecture's text files: the read that answers null for
// a missing file, the whole-file write with its optional check that the file
// still holds what the page last saw, and the append of one line. All of them
// work relative to the lecture directory held open (see vault_dir.h).
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/error.h"

namespace vorn {

// `name` in the directory `dir` as UTF-8 text, or nullopt when it does not
// exist. Files above 8 MiB give "lecture.too_large", a link under the name
// "lecture.bad_path"; other failures and invalid UTF-8 give
// "lecture.busy: ..." or "lecture.write_failed: ...".
Result<std::optional<std::string>> read_text_at(int dir, std::string_view name);

// The lecture file read as above; nullopt also when the lecture directory
// does not exist.
Result<std::optional<std::string>> lecture_read(std::string_view vault, std::string_view dir,
                                                std::string_view file);

// With `expect`, writes only when the file exists and holds exactly that
// text, else "lecture.conflict"; without it, writes unconditionally. The
// write is the crash-safe atomic write, done under the file's lock (the one
// appends take), so a conditional write compares and replaces in one step
// and an append never lands in a file that is being replaced.
// "lecture.moved" when the lecture directory is gone.
Result<void> lecture_write(std::string_view vault, std::string_view dir, std::string_view file,
                           std::string_view content, const std::optional<std::string>& expect);

// Adds `line` at the end of the file in one write, on a line of its own: a
// line feed is put first when the file does not end with one, and the line's
// own trailing carriage returns and line feeds are replaced by one line feed.
// The file is locked from that look to the write, so concurrent appends
// cannot make each other look unterminated; a lock held by another program
// is waited for like a busy file.
Result<void> lecture_append(std::string_view vault, std::string_view dir, std::string_view file,
                            std::string_view line);

}  // namespace vorn
