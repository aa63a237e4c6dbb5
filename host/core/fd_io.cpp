/*
 * Wraps write, pwrite and read in loops that repeat after EINTR and carry on from wherever a short
 * transfer stopped.
 */
#include "core/fd_io.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "core/unique_fd.h"

namespace vorn {

std::error_code write_all(int fd, std::string_view bytes) noexcept {
  while (!bytes.empty()) {
    const ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written < 0 && errno == EINTR) continue;
    if (written < 0) return {errno, std::generic_category()};
    // If 4 of 10 bytes were written, the next round offers the remaining 6.
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return {};
}

std::error_code write_all_at(int fd, std::uint64_t offset,
                             std::span<const std::uint8_t> bytes) noexcept {
  while (!bytes.empty()) {
    const ssize_t written = ::pwrite(fd, bytes.data(), bytes.size(), static_cast<off_t>(offset));
    if (written < 0 && errno == EINTR) continue;
    if (written < 0) return {errno, std::generic_category()};
    bytes = bytes.subspan(static_cast<std::size_t>(written));
    // pwrite does not move the descriptor's position, so the offset has to advance together with
    // the span.
    offset += static_cast<std::uint64_t>(written);
  }
  return {};
}

std::expected<std::string, FileReadError> read_to_end(int fd, std::uintmax_t size_hint,
                                                      std::uintmax_t max_bytes) {
  std::string bytes;
  // One byte beyond the expected size detects growth without a second pass.
  bytes.resize(static_cast<std::size_t>(std::min(size_hint, max_bytes)) + 1);
  std::size_t filled = 0;
  while (true) {
    if (filled == bytes.size()) {
      // With a limit of 10 and a hint of 10 the buffer has 11 bytes; filling it proves the file is
      // too large.
      if (filled > max_bytes) return std::unexpected(FileReadError::over_limit());
      bytes.resize(bytes.size() * 2);
    }
    const ssize_t got = ::read(fd, bytes.data() + filled, bytes.size() - filled);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return std::unexpected(FileReadError::os(errno_code()));
    if (got == 0) break;
    filled += static_cast<std::size_t>(got);
  }
  // Doubling can make the buffer larger than the limit, so a file may end inside it and still be
  // too long: limit 10, buffer 20, 15 bytes read.
  if (filled > max_bytes) return std::unexpected(FileReadError::over_limit());
  bytes.resize(filled);
  return bytes;
}

}  // namespace vorn
