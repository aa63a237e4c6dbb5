#include "store/lecture_text.h"

#include <fcntl.h>
#include <sys/stat.h>

#include "app/utf8.h"
#include "store/atomic_write.h"
#include "store/error_codes.h"
#include "store/lecture_fd.h"
#include "store/vault_layout.h"
#include "store/vault_paths.h"

namespace vorn {
namespace fs = std::filesystem;
using store_error::kConflict;
using store_error::kMoved;
using store_error::kTooLarge;
using store_error::kWriteFailed;
using vault_layout::kMaxTextFileBytes;

namespace {

// Reads to the end, refusing to go past the limit even if the file grows
// while it is read.
Result<std::string> read_capped(int fd, std::uintmax_t size_hint) {
  std::string text;
  text.resize(static_cast<std::size_t>(size_hint) + 1);
  std::size_t filled = 0;
  while (true) {
    if (filled == text.size()) {
      if (text.size() > kMaxTextFileBytes) return fail(kTooLarge);
      text.resize(text.size() * 2);
    }
    const ssize_t got = ::read(fd, text.data() + filled, text.size() - filled);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return std::unexpected(store_io_error(last_errno()));
    if (got == 0) break;
    filled += static_cast<std::size_t>(got);
  }
  if (filled > kMaxTextFileBytes) return fail(kTooLarge);
  text.resize(filled);
  return text;
}

}  // namespace

Result<std::optional<std::string>> read_text_file(const fs::path& path) {
  // No following of a link planted after resolution, and no hanging on a
  // named pipe planted under a lecture file's name.
  const UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
  if (!fd.valid()) {
    if (errno == ENOENT) return std::nullopt;
    return std::unexpected(store_io_error(last_errno()));
  }
  struct stat info {};
  if (::fstat(fd.get(), &info) != 0) return std::unexpected(store_io_error(last_errno()));
  if (S_ISDIR(info.st_mode)) {
    return std::unexpected(store_io_error(std::make_error_code(std::errc::is_a_directory)));
  }
  if (!S_ISREG(info.st_mode)) {
    return std::unexpected(store_io_error(std::make_error_code(std::errc::invalid_argument)));
  }
  if (static_cast<std::uintmax_t>(info.st_size) > kMaxTextFileBytes) return fail(kTooLarge);
  std::string text = VORN_TRY(read_capped(fd.get(), static_cast<std::uintmax_t>(info.st_size)));
  if (!is_valid_utf8(text)) return fail(kWriteFailed, "invalid data");
  return text;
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
