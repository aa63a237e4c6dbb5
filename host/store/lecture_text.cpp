#include "store/lecture_text.h"

#include "core/atomic_write.h"
#include "core/utf8.h"
#include "core/whole_file.h"
#include "store/error_codes.h"
#include "store/io_error.h"
#include "store/vault_layout.h"
#include "store/vault_paths.h"

namespace vorn {
namespace fs = std::filesystem;
using store_error::kConflict;
using store_error::kMoved;
using store_error::kTooLarge;
using store_error::kWriteFailed;
using vault_layout::kMaxTextFileBytes;

Result<std::optional<std::string>> read_text_file(const fs::path& path) {
  // No following of a link planted after resolution, and no hanging on a
  // named pipe planted under a lecture file's name.
  auto text = read_whole_file(path, kMaxTextFileBytes, LinkPolicy::refuse);
  if (!text) {
    if (text.error().too_large) return fail(kTooLarge);
    return std::unexpected(store_io_error(text.error().ec));
  }
  if (*text && !is_valid_utf8(**text)) return fail(kWriteFailed, "invalid data");
  return std::move(*text);
}

Result<std::optional<std::string>> lecture_read(std::string_view vault, std::string_view dir,
                                                std::string_view file) {
  return read_text_file(VORN_TRY(resolve_lecture_file(vault, dir, file)));
}

Result<void> require_lecture_dir(const fs::path& file) {
  std::error_code ec;
  if (!fs::is_directory(file.parent_path(), ec)) return fail(kMoved);
  return {};
}

Result<void> lecture_write(std::string_view vault, std::string_view dir, std::string_view file,
                           std::string_view content, const std::optional<std::string>& expect) {
  if (expect) {
    const auto current = VORN_TRY(lecture_read(vault, dir, file));
    if (!current || *current != *expect) return fail(kConflict);
  }
  if (content.size() > kMaxTextFileBytes) return fail(kTooLarge);
  const fs::path path = VORN_TRY(resolve_lecture_file(vault, dir, file));
  VORN_TRY(require_lecture_dir(path));
  if (auto written = atomic_write(path, content); !written) {
    return std::unexpected(store_io_error(written.error()));
  }
  return {};
}

}  // namespace vorn
