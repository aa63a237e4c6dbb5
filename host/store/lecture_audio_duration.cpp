/*
 * Works out how long a recording lasts without decoding it. For WAV the file size is enough. For
 * Opus the file is read in two pieces: the head gives the stream's serial and pre-skip, and a
 * backward search of the tail finds the last complete page of that stream, whose granule position
 * gives the end time.
 */
#include "store/lecture_audio_duration.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <string>

#include "core/unique_fd.h"

namespace vorn {

namespace {

constexpr std::uintmax_t kWavHeaderBytes = 44;
constexpr std::uintmax_t kWavBytesPerMs = 32;
constexpr std::uint64_t kOpusSamplesPerMs = 48;

// Ogg page header layout.
constexpr std::string_view kCapture = "OggS";
constexpr std::size_t kVersionAt = 4;
constexpr std::size_t kGranuleAt = 6;
constexpr std::size_t kSerialAt = 14;
constexpr std::size_t kSegmentCountAt = 26;
constexpr std::size_t kPageHeaderBytes = 27;
// Where the identification header sits in the first page of a one-stream file.
constexpr std::size_t kOpusHeadAt = 28;
// Ten bytes into the identification header, after the 8-byte "OpusHead", a version byte and a
// channel count.
constexpr std::size_t kPreSkipAt = 38;

// Goes from the highest byte down, so 0x38 0x01 becomes 0x0138 = 312. The caller must have checked
// that sizeof(T) bytes exist at `at`.
template <typename T>
T little_endian(std::string_view bytes, std::size_t at) {
  T value = 0;
  for (std::size_t i = sizeof(T); i-- > 0;) {
    value = static_cast<T>(value << 8) | static_cast<unsigned char>(bytes[at + i]);
  }
  return value;
}

// The granule position of a complete page of stream `serial` starting at
// `at`, or nullopt when the bytes there are not one.
std::optional<std::uint64_t> granule_of_page(std::string_view data, std::size_t at,
                                             std::uint32_t serial) {
  if (data.substr(at, kCapture.size()) != kCapture) return std::nullopt;
  // Each length check comes before the reads that depend on it. `at` is below data.size(), so the
  // subtraction cannot wrap.
  if (data.size() - at < kPageHeaderBytes || data[at + kVersionAt] != 0) return std::nullopt;
  if (little_endian<std::uint32_t>(data, at + kSerialAt) != serial) return std::nullopt;
  const std::size_t segments = static_cast<unsigned char>(data[at + kSegmentCountAt]);
  const std::size_t table = at + kPageHeaderBytes;
  if (data.size() - table < segments) return std::nullopt;
  std::size_t body = 0;
  for (std::size_t i = 0; i < segments; ++i) body += static_cast<unsigned char>(data[table + i]);
  if (data.size() - table - segments < body) return std::nullopt;
  const auto granule = little_endian<std::uint64_t>(data, at + kGranuleAt);
  // All ones: no packet ends on this page, so it says nothing about time.
  if (granule == ~std::uint64_t{0}) return std::nullopt;
  return granule;
}

// pread may return fewer bytes than asked, so it loops. End of file before `count` bytes, as when
// the file shrinks meanwhile, is a failure.
bool read_exactly_at(int fd, std::string& into, std::size_t count, off_t offset) {
  into.resize(count);
  std::size_t filled = 0;
  while (filled < count) {
    const ssize_t got =
        ::pread(fd, into.data() + filled, count - filled, offset + static_cast<off_t>(filled));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;
    filled += static_cast<std::size_t>(got);
  }
  return true;
}

}  // namespace

std::optional<std::uint64_t> wav_duration_ms(std::uintmax_t file_size) {
  if (file_size <= kWavHeaderBytes) return std::nullopt;
  return (file_size - kWavHeaderBytes) / kWavBytesPerMs;
}

std::optional<std::uint64_t> opus_duration_ms(std::string_view head, std::string_view tail) {
  // The size test goes first: it covers the pre-skip read and keeps substr from throwing on a
  // short head.
  if (head.size() < kPreSkipAt + 2 || !head.starts_with(kCapture) ||
      head.substr(kOpusHeadAt, 8) != "OpusHead") {
    return std::nullopt;
  }
  const auto serial = little_endian<std::uint32_t>(head, kSerialAt);
  const auto pre_skip = little_endian<std::uint16_t>(head, kPreSkipAt);
  // Starts at the last byte, so the first page accepted is the last complete one; an empty tail
  // skips the loop.
  for (std::size_t at = tail.size(); at-- > 0;) {
    if (const auto granule = granule_of_page(tail, at, serial)) {
      // Granule 48312 with pre-skip 312 gives 48000 / 48 = 1000 ms. A granule below the pre-skip
      // would wrap, so it counts as 0.
      return *granule < pre_skip ? 0 : (*granule - pre_skip) / kOpusSamplesPerMs;
    }
  }
  return std::nullopt;
}

std::optional<std::uint64_t> opus_file_duration_ms(const std::filesystem::path& path) {
  // O_NONBLOCK keeps the open from waiting on a FIFO, which the regular-file check then turns
  // away.
  const UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
  if (!fd.valid()) return std::nullopt;
  return opus_file_duration_ms(fd.get());
}

std::optional<std::uint64_t> opus_file_duration_ms(int fd) {
  struct stat info {};
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
  const auto size = static_cast<std::size_t>(info.st_size);
  std::string head;
  std::string tail;
  // In a file under 128 KiB the tail is the whole file and overlaps the head.
  const std::size_t tail_bytes = std::min(size, kOpusTailBytes);
  if (!read_exactly_at(fd, head, std::min(size, kOpusHeadBytes), 0) ||
      !read_exactly_at(fd, tail, tail_bytes, static_cast<off_t>(size - tail_bytes))) {
    return std::nullopt;
  }
  return opus_duration_ms(head, tail);
}

}  // namespace vorn
