// The crash-safe whole-file write every store command uses, and the mapping
// of file-system errors to the store's codes.
#pragma once

#include <expected>
#include <filesystem>
#include <string_view>
#include <system_error>

#include "app/error.h"
#include "store/busy_retry.h"

namespace vorn {

// Writes `bytes` to a temporary file beside `path`, flushes it to the disk,
// renames it over `path` and syncs the directory, so readers see the old or
// the new complete file and a crash leaves at most a stray temporary file.
// A rename refused because someone else holds the file is retried after 50,
// 100, 200, 300 and 400 ms. Missing parent directories are created.
std::expected<void, std::error_code> atomic_write(const std::filesystem::path& path,
                                                  std::string_view bytes);

// "lecture.busy: <kind>" for a busy error, else "lecture.write_failed: <kind>".
Error store_io_error(std::error_code ec);

}  // namespace vorn
