// The crash-safe whole-file write: every file the host replaces goes
// through it.
#pragma once

#include <expected>
#include <filesystem>
#include <string_view>
#include <system_error>

namespace vorn {

// Writes `bytes` to a temporary file beside `path`, flushes it to the disk,
// renames it over `path` and syncs the directory, so readers see the old or
// the new complete file and a crash leaves at most a stray temporary file.
// A rename refused because someone else holds the file is retried after 50,
// 100, 200, 300 and 400 ms. Missing parent directories are created.
std::expected<void, std::error_code> atomic_write(const std::filesystem::path& path,
                                                  std::string_view bytes);

// The same inside the directory `dir` held open: the temporary file, the
// rename and the sync all happen relative to it, and a write that fails
// leaves no temporary file behind. `name` is one plain component; a link
// there is replaced, never followed.
std::expected<void, std::error_code> atomic_write_at(int dir, std::string_view name,
                                                     std::string_view bytes);

}  // namespace vorn
