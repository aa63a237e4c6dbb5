// Transfers on an open descriptor that go on after a signal or a short
// transfer, so that no caller writes half a record or reads half a file.
#pragma once

#include <cstdint>
#include <expected>
#include <limits>
#include <span>
#include <string>
#include <string_view>
#include <system_error>

namespace vorn {

inline constexpr std::uintmax_t kNoSizeLimit = std::numeric_limits<std::uintmax_t>::max();

struct FileReadError {
  std::error_code ec;      // the OS error, when not too_large
  bool too_large = false;  // the file holds more than the allowed bytes

  static FileReadError os(std::error_code error) { return {error, false}; }
  static FileReadError over_limit() { return {{}, true}; }
};

// Writes every byte at the descriptor's position. Uses nothing but write(),
// so the crash handler may call it from a signal handler.
std::error_code write_all(int fd, std::string_view bytes) noexcept;

// Writes every byte at `offset`, leaving the descriptor's position alone.
std::error_code write_all_at(int fd, std::uint64_t offset,
                             std::span<const std::uint8_t> bytes) noexcept;

// Reads to the end. `size_hint` is the size fstat gave; a file that grows
// past `max_bytes` while it is read is still refused.
std::expected<std::string, FileReadError> read_to_end(int fd, std::uintmax_t size_hint,
                                                      std::uintmax_t max_bytes);

}  // namespace vorn
