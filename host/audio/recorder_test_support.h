// Helpers for the recorder tests: a small Ogg reader that checks every page
// on its own terms (independent of libogg), test signals, and the log lines a
// test caused.
#pragma once

#include <fcntl.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "audio/frame.h"
#include "audio/testing/audio_tools.h"
#include "core/error.h"
#include "core/log_files.h"
#include "core/unique_fd.h"
#include "testing/scoped_env.h"
#include "testing/temp_dir.h"

namespace vorn::audio::testing {

// A new file for a sink to write, as the lecture store would create it.
inline Result<UniqueFd> new_file(const std::filesystem::path& path) {
  UniqueFd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0644));
  if (!fd.valid()) return fail("create failed", errno_code());
  return fd;
}

inline std::uint64_t le_at(std::string_view bytes, std::size_t at, int width) {
  std::uint64_t value = 0;
  for (int i = width - 1; i >= 0; --i) {
    value = (value << 8) | static_cast<unsigned char>(bytes[at + static_cast<std::size_t>(i)]);
  }
  return value;
}

// The Ogg checksum: CRC-32, polynomial 0x04C11DB7, no reflection, initial 0.
inline std::uint32_t ogg_crc(std::string_view bytes) {
  std::uint32_t crc = 0;
  for (const char byte : bytes) {
    crc ^= static_cast<std::uint32_t>(static_cast<unsigned char>(byte)) << 24;
    for (int bit = 0; bit < 8; ++bit) {
      crc = (crc & 0x80000000U) != 0 ? (crc << 1) ^ 0x04C11DB7U : crc << 1;
    }
  }
  return crc;
}

struct OggPage {
  std::uint8_t flags = 0;  // 1 continued, 2 beginning of stream, 4 end of stream
  std::uint64_t granule = 0;
  std::uint32_t serial = 0;
  std::uint32_t sequence = 0;
  bool checksum_ok = false;
  // Packets that end on this page, in order.
  std::vector<std::string> packets;
};

struct OggFile {
  std::vector<OggPage> pages;
  // Bytes after the last whole page (a page cut short, or garbage).
  std::size_t trailing_bytes = 0;
};

// Reads whole pages from the start; a packet spanning pages is joined.
inline OggFile read_ogg(std::string_view file) {
  OggFile ogg;
  std::string partial;
  std::size_t at = 0;
  while (file.size() - at >= 27 && file.substr(at, 4) == "OggS") {
    const std::size_t segments = static_cast<unsigned char>(file[at + 26]);
    if (file.size() - at < 27 + segments) break;
    std::size_t body = 0;
    for (std::size_t i = 0; i < segments; ++i)
      body += static_cast<unsigned char>(file[at + 27 + i]);
    const std::size_t length = 27 + segments + body;
    if (file.size() - at < length) break;
    OggPage page;
    page.flags = static_cast<std::uint8_t>(file[at + 5]);
    page.granule = le_at(file, at + 6, 8);
    page.serial = static_cast<std::uint32_t>(le_at(file, at + 14, 4));
    page.sequence = static_cast<std::uint32_t>(le_at(file, at + 18, 4));
    std::string zeroed(file.substr(at, length));
    zeroed.replace(22, 4, 4, '\0');
    page.checksum_ok = ogg_crc(zeroed) == le_at(file, at + 22, 4);
    std::size_t data = at + 27 + segments;
    for (std::size_t i = 0; i < segments; ++i) {
      const std::size_t lace = static_cast<unsigned char>(file[at + 27 + i]);
      partial.append(file.substr(data, lace));
      data += lace;
      if (lace < 255) page.packets.push_back(std::exchange(partial, {}));
    }
    ogg.pages.push_back(std::move(page));
    at += length;
  }
  ogg.trailing_bytes = file.size() - at;
  return ogg;
}

// A 440 Hz tone at half scale; frame `index` continues the one before.
inline Frame tone_frame(std::uint64_t index) {
  Frame frame{};
  for (std::size_t i = 0; i < frame.size(); ++i) {
    const double t = static_cast<double>(index * kFrameSamples + i) / kFrameRate;
    frame[i] = static_cast<std::int16_t>(16000.0 * std::sin(2.0 * 3.141592653589793 * 440.0 * t));
  }
  return frame;
}

// A sweep from 200 Hz to 3 kHz over two seconds: unlike a steady tone it
// matches itself at one offset only.
inline std::vector<std::int16_t> chirp() {
  std::vector<std::int16_t> samples(std::size_t{2} * kFrameRate);
  for (std::size_t i = 0; i < samples.size(); ++i) {
    const double t = static_cast<double>(i) / kFrameRate;
    const double phase = 2.0 * 3.141592653589793 * (200.0 * t + 2800.0 * t * t / 4.0);
    samples[i] = static_cast<std::int16_t>(12000.0 * std::sin(phase));
  }
  return samples;
}

// Sends the host's log to a fresh data folder for the life of a test.
class LogCapture {
 public:
  LogCapture() : env_("VORN_DATA_DIR", dir_.path().string()), stderr_("VORN_LOG_STDERR", "0") {}
  std::string text() const { return log_tail(logs_dir(dir_.path()), kMaxLogTailBytes); }
  std::size_t count(std::string_view needle) const {
    const std::string all = text();
    std::size_t found = 0;
    for (std::size_t at = all.find(needle); at != std::string::npos;
         at = all.find(needle, at + 1)) {
      ++found;
    }
    return found;
  }

 private:
  vorn::testing::TempDir dir_;
  vorn::testing::ScopedEnv env_;
  vorn::testing::ScopedEnv stderr_;
};

}  // namespace vorn::audio::testing
