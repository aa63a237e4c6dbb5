// Whole-file reads and exclusive whole-file creation for the host's own files
// (settings, app state, glossaries). Replacing a file goes through
// atomic_write instead.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

namespace vorn {

enum class LinkPolicy {
  follow,
  refuse,  // a symbolic link at the path fails with ELOOP
};

inline constexpr std::uintmax_t kNoSizeLimit = std::numeric_limits<std::uintmax_t>::max();

struct FileReadError {
  std::error_code ec;      // the OS error, when not too_large
  bool too_large = false;  // the file holds more than the allowed bytes

  static FileReadError os(std::error_code error) { return {error, false}; }
  static FileReadError over_limit() { return {{}, true}; }
};

// The file's bytes, or nullopt when it does not exist. Only regular files are
// read: a directory gives EISDIR, a pipe or device EINVAL (so a planted FIFO
// cannot hang the reader). A file growing past `max_bytes` while it is read is
// still refused.
std::expected<std::optional<std::string>, FileReadError> read_whole_file(
    const std::filesystem::path& path, std::uintmax_t max_bytes, LinkPolicy links);

// Creates `path`, failing with EEXIST when the name is taken, writes `bytes`
// and flushes them to the disk. A partial file is removed on failure.
std::expected<void, std::error_code> create_new_file(const std::filesystem::path& path,
                                                     std::string_view bytes);

}  // namespace vorn
