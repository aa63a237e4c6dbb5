#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>

#include <chrono>
#include <string>
#include <thread>

#include "core/atomic_write.h"
#include "core/busy_retry.h"
#include "core/fd_io.h"
#include "core/unique_fd.h"
#include "store/error_codes.h"
#include "store/io_error.h"
#include "store/lecture_text.h"
#include "store/vault_layout.h"
#include "store/vault_paths.h"

namespace vorn {
namespace fs = std::filesystem;

namespace {

// A file whose last line was left without its line feed (an editor, or an
// older writer) must not have the new line glued onto it. Any failure to look
// counts as "nothing to separate from".
bool ends_without_line_feed(const fs::path& path) {
  const UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
  if (!fd.valid()) return false;
  struct stat info {};
  if (::fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode) || info.st_size <= 0) return false;
  char last = '\n';
  return ::pread(fd.get(), &last, 1, info.st_size - 1) == 1 && last != '\n';
}

std::string_view without_line_end(std::string_view line) {
  while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.remove_suffix(1);
  return line;
}

// Our own appenders hold the lock for microseconds, so a short wait covers
// them; a lock held longer belongs to another program and counts as busy. A
// file system without locks goes on unlocked: the lock only keeps the look at
// the last byte honest, and the write is one call either way.
std::error_code lock_briefly(int fd) {
  constexpr int kAttempts = 20;
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return {};
    if (errno != EWOULDBLOCK && errno != EINTR) return {};
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return std::make_error_code(std::errc::resource_unavailable_try_again);
}

// The lock spans the look at the last byte and the write: without it, a look
// that lands while another append is half copied sees a line without its
// feed and puts an empty line into the file.
std::expected<UniqueFd, std::error_code> open_locked_for_append(const fs::path& path) {
  UniqueFd fd(::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644));
  if (!fd.valid()) return std::unexpected(errno_code());
  if (auto ec = lock_briefly(fd.get())) return std::unexpected(ec);
  return fd;
}

}  // namespace

Result<void> lecture_append(std::string_view vault, std::string_view dir, std::string_view file,
                            std::string_view line) {
  if (line.size() > vault_layout::kMaxTextFileBytes) return fail(store_error::kTooLarge);
  const fs::path path = VORN_TRY(resolve_lecture_file(vault, dir, file));
  VORN_TRY(require_lecture_dir(path));
  auto fd = retry_while_busy([&] { return open_locked_for_append(path); });
  if (!fd) return std::unexpected(store_io_error(fd.error()));
  std::string record = ends_without_line_feed(path) ? "\n" : "";
  record += without_line_end(line);
  record += '\n';
  // One write call carries the whole record, so concurrent appenders never
  // interleave inside a line; only a short write (a full disk, a signal)
  // goes on with the rest rather than leave half a line behind.
  std::error_code ec = write_all(fd->get(), record);
  const std::error_code closed = fd->close();
  if (!ec) ec = closed;
  if (ec) return std::unexpected(store_io_error(ec));
  return {};
}

}  // namespace vorn
