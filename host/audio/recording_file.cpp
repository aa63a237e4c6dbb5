#include "audio/recording_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace vorn::audio {

namespace {

std::unexpected<Error> io_failure() {
  return std::unexpected(Error(std::string(io_error_kind_text(last_errno()))));
}

}  // namespace

Result<UniqueFd> RecordingFile::create_new(const std::filesystem::path& path) {
  UniqueFd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0644));
  if (!fd.valid()) return io_failure();
  return fd;
}

Result<void> RecordingFile::append(std::span<const std::uint8_t> bytes) {
  while (!bytes.empty()) {
    const ssize_t written = ::write(fd_.get(), bytes.data(), bytes.size());
    if (written < 0 && errno == EINTR) continue;
    if (written < 0) return io_failure();
    bytes = bytes.subspan(static_cast<std::size_t>(written));
  }
  return {};
}

Result<void> RecordingFile::write_at(std::uint64_t offset, std::span<const std::uint8_t> bytes) {
  while (!bytes.empty()) {
    const ssize_t written =
        ::pwrite(fd_.get(), bytes.data(), bytes.size(), static_cast<off_t>(offset));
    if (written < 0 && errno == EINTR) continue;
    if (written < 0) return io_failure();
    bytes = bytes.subspan(static_cast<std::size_t>(written));
    offset += static_cast<std::uint64_t>(written);
  }
  return {};
}

Result<void> RecordingFile::sync() {
  if (::fdatasync(fd_.get()) != 0) return io_failure();
  return {};
}

}  // namespace vorn::audio
