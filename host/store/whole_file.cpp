/*
 * Reads a whole regular file into memory under a size limit, and creates a new file that is
 * flushed before success is reported. Both work through a descriptor held by OwnedFd, so early
 * returns close it. System errors travel as errno values turned into error codes, while an
 * exceeded limit is reported separately.
 */
#include "store/whole_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <utility>

namespace vorn {

namespace {

// Call it straight after the failing call, before anything else can overwrite errno.
std::error_code errno_code() { return {errno, std::generic_category()}; }

class OwnedFd {
 public:
  explicit OwnedFd(int fd) : fd_(fd) {}
  OwnedFd(const OwnedFd&) = delete;
  OwnedFd& operator=(const OwnedFd&) = delete;
  ~OwnedFd() {
    if (fd_ >= 0) ::close(fd_);
  }
  int get() const { return fd_; }
  bool valid() const { return fd_ >= 0; }
  // A close can report a deferred write error, so the writer checks it.
  std::error_code close() {
    // The descriptor is given up before closing, so the destructor cannot close the same number
    // again, even when close reports an error.
    const int fd = std::exchange(fd_, -1);
    return ::close(fd) == 0 ? std::error_code() : errno_code();
  }

 private:
  int fd_;
};

// The size hint only sets the first buffer; the end of the file is where read returns 0. With a
// hint of 10 and a limit of 15 the buffer starts at 11 bytes and doubles to 22 if the file has
// grown to fill it.
std::expected<std::string, FileReadError> read_to_end(int fd, std::uintmax_t size_hint,
                                                      std::uintmax_t max_bytes) {
  std::string bytes;
  // One byte beyond the expected size detects growth without a second pass.
  bytes.resize(static_cast<std::size_t>(std::min(size_hint, max_bytes)) + 1);
  std::size_t filled = 0;
  while (true) {
    if (filled == bytes.size()) {
      if (filled > max_bytes) return std::unexpected(FileReadError::over_limit());
      bytes.resize(bytes.size() * 2);
    }
    const ssize_t got = ::read(fd, bytes.data() + filled, bytes.size() - filled);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return std::unexpected(FileReadError::os(errno_code()));
    if (got == 0) break;
    filled += static_cast<std::size_t>(got);
  }
  // The check in the loop runs only when the buffer is full. In the example above, 18 bytes would
  // fit in the 22 and must be refused here.
  if (filled > max_bytes) return std::unexpected(FileReadError::over_limit());
  bytes.resize(filled);
  return bytes;
}

std::error_code write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written < 0 && errno == EINTR) continue;
    if (written < 0) return errno_code();
    // A write may take only part of the bytes; the next round continues with the rest.
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return {};
}

std::error_code fill_new_file(OwnedFd& file, std::string_view bytes) {
  if (auto ec = write_all(file.get(), bytes)) return ec;
  if (::fsync(file.get()) != 0) return errno_code();
  return file.close();
}

}  // namespace

std::expected<std::optional<std::string>, FileReadError> read_whole_file(
    const std::filesystem::path& path, std::uintmax_t max_bytes, LinkPolicy links) {
  // O_NONBLOCK lets the open of a FIFO without a writer return at once, so that the type check
  // below can refuse it.
  int flags = O_RDONLY | O_CLOEXEC | O_NONBLOCK;
  if (links == LinkPolicy::refuse) flags |= O_NOFOLLOW;
  const OwnedFd file(::open(path.c_str(), flags));
  if (!file.valid()) {
    // A missing parent directory, or a followed link whose target is gone, also gives ENOENT and
    // so counts as no file.
    if (errno == ENOENT) return std::nullopt;
    return std::unexpected(FileReadError::os(errno_code()));
  }
  struct stat info {};
  // Asking the descriptor rather than the path ties type and size to the file being read, even if
  // the name is replaced meanwhile.
  if (::fstat(file.get(), &info) != 0) return std::unexpected(FileReadError::os(errno_code()));
  if (S_ISDIR(info.st_mode)) {
    return std::unexpected(FileReadError::os(std::make_error_code(std::errc::is_a_directory)));
  }
  if (!S_ISREG(info.st_mode)) {
    return std::unexpected(FileReadError::os(std::make_error_code(std::errc::invalid_argument)));
  }
  const auto size = static_cast<std::uintmax_t>(info.st_size);
  // Refuses a file already too large before a buffer is allocated for it; exactly max_bytes
  // passes.
  if (size > max_bytes) return std::unexpected(FileReadError::over_limit());
  auto bytes = read_to_end(file.get(), size, max_bytes);
  if (!bytes) return std::unexpected(bytes.error());
  return std::move(*bytes);
}

std::expected<void, std::error_code> create_new_file(const std::filesystem::path& path,
                                                     std::string_view bytes) {
  // O_EXCL also refuses an existing symbolic link. A failure here returns before the unlink below,
  // so a file that already held the name is left alone.
  OwnedFd file(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644));
  if (!file.valid()) return std::unexpected(errno_code());
  if (auto ec = fill_new_file(file, bytes)) {
    ::unlink(path.c_str());
    return std::unexpected(ec);
  }
  return {};
}

}  // namespace vorn
