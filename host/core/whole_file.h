// Whole-file reads and exclusive whole-file creation for the host's own files
// (settings, app state, glossaries, logs, run and crash records, lecture
// text). Replacing a file goes through atomic_write instead.
#pragma once

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

#include "core/fd_io.h"

namespace vorn {

enum class LinkPolicy {
  follow,
  refuse,  // a symbolic link at the path fails with ELOOP
};

// The file's bytes, or nullopt when it does not exist. Only regular files are
// read: a directory gives EISDIR, a pipe or device EINVAL (so a planted FIFO
// cannot hang the reader). A file growing past `max_bytes` while it is read is
// still refused.
std::expected<std::optional<std::string>, FileReadError> read_whole_file(
    const std::filesystem::path& path, std::uintmax_t max_bytes, LinkPolicy links);

// The same read of `name` inside the directory `dir` held open.
std::expected<std::optional<std::string>, FileReadError> read_whole_file_at(
    int dir, std::string_view name, std::uintmax_t max_bytes, LinkPolicy links);

// The same read for files whose absence and unreadability mean the same to
// the caller (logs, run and crash records): nullopt for both.
std::optional<std::string> read_file_if_readable(const std::filesystem::path& path,
                                                 std::uintmax_t max_bytes = kNoSizeLimit);

// Creates `path`, failing with EEXIST when the name is taken, writes `bytes`
// and flushes them to the disk. A partial file is removed on failure.
std::expected<void, std::error_code> create_new_file(const std::filesystem::path& path,
                                                     std::string_view bytes);

}  // namespace vorn
