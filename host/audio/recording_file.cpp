/*
 * Writes recording bytes through the descriptor it owns, with no buffer of its own, and reports a
 * failed write or flush as an error carrying only the kind of I/O failure.
 */
#include "audio/recording_file.h"

#include <unistd.h>

#include <cerrno>

#include "core/fd_io.h"

namespace vorn::audio {

namespace {

std::unexpected<Error> io_failure(std::error_code ec) {
  return std::unexpected(Error(std::string(io_error_kind_text(ec))));
}

}  // namespace

Result<void> RecordingFile::append(std::span<const std::uint8_t> bytes) {
  const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  if (auto ec = write_all(fd_.get(), text)) return io_failure(ec);
  return {};
}

Result<void> RecordingFile::write_at(std::uint64_t offset, std::span<const std::uint8_t> bytes) {
  if (auto ec = write_all_at(fd_.get(), offset, bytes)) return io_failure(ec);
  return {};
}

Result<void> RecordingFile::sync() {
  // fdatasync also flushes metadata needed to read the data back, such as a grown file size.
  if (::fdatasync(fd_.get()) != 0) return io_failure(errno_code());
  return {};
}

}  // namespace vorn::audio
