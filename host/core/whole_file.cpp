/*
 * Reads whole files and creates new ones through owned descriptors. Both path and directory
 * readers open with the same flags and pass the result to read_opened, which sorts out a missing
 * file, the file type and the size before reading.
 */
#include "core/whole_file.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <utility>

#include "core/unique_fd.h"

namespace vorn {

namespace {

// The flush needs the descriptor still open, and the close comes last because it can report a
// write error too.
std::error_code fill_new_file(UniqueFd& file, std::string_view bytes) {
  if (auto ec = write_all(file.get(), bytes)) return ec;
  if (::fsync(file.get()) != 0) return errno_code();
  return file.close();
}

int read_flags(LinkPolicy links) {
  // Without O_NONBLOCK, opening a FIFO that has no writer would wait inside open, before the type
  // check could refuse it.
  return O_RDONLY | O_CLOEXEC | O_NONBLOCK | (links == LinkPolicy::refuse ? O_NOFOLLOW : 0);
}

std::expected<std::optional<std::string>, FileReadError> read_opened(const UniqueFd& file,
                                                                     std::uintmax_t max_bytes) {
  if (!file.valid()) {
    // errno is still the one from the caller's open; a system call placed in between could
    // overwrite it.
    if (errno == ENOENT) return std::nullopt;
    return std::unexpected(FileReadError::os(errno_code()));
  }
  struct stat info {};
  // Asking the descriptor, not the path, makes the checks hold for the very file that is read.
  if (::fstat(file.get(), &info) != 0) return std::unexpected(FileReadError::os(errno_code()));
  if (S_ISDIR(info.st_mode)) {
    return std::unexpected(FileReadError::os(std::make_error_code(std::errc::is_a_directory)));
  }
  if (!S_ISREG(info.st_mode)) {
    return std::unexpected(FileReadError::os(std::make_error_code(std::errc::invalid_argument)));
  }
  const auto size = static_cast<std::uintmax_t>(info.st_size);
  if (size > max_bytes) return std::unexpected(FileReadError::over_limit());
  auto bytes = read_to_end(file.get(), size, max_bytes);
  if (!bytes) return std::unexpected(bytes.error());
  return std::move(*bytes);
}

}  // namespace

std::expected<std::optional<std::string>, FileReadError> read_whole_file(
    const std::filesystem::path& path, std::uintmax_t max_bytes, LinkPolicy links) {
  return read_opened(UniqueFd(::open(path.c_str(), read_flags(links))), max_bytes);
}

std::expected<std::optional<std::string>, FileReadError> read_whole_file_at(
    int dir, std::string_view name, std::uintmax_t max_bytes, LinkPolicy links) {
  // A string_view need not end in a NUL, which openat requires.
  const std::string target(name);
  return read_opened(UniqueFd(::openat(dir, target.c_str(), read_flags(links))), max_bytes);
}

std::optional<std::string> read_file_if_readable(const std::filesystem::path& path,
                                                 std::uintmax_t max_bytes) {
  auto bytes = read_whole_file(path, max_bytes, LinkPolicy::follow);
  if (!bytes) return std::nullopt;
  // A missing file is a success holding nullopt, so it passes through here unchanged.
  return std::move(*bytes);
}

std::expected<void, std::error_code> create_new_file(const std::filesystem::path& path,
                                                     std::string_view bytes) {
  UniqueFd file(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644));
  // Returns before the unlink below, so a file that already had the name is not removed.
  if (!file.valid()) return std::unexpected(errno_code());
  if (auto ec = fill_new_file(file, bytes)) {
    ::unlink(path.c_str());
    return std::unexpected(ec);
  }
  return {};
}

}  // namespace vorn
