// 16-bit PCM WAV, 16 kHz mono. The header is rewritten every second of audio
// and the file flushed to the disk every five, so a crash leaves a file whose
// header covers all but the last second.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "audio/recording_file.h"
#include "audio/recording_sink.h"

namespace vorn::audio {

inline constexpr std::size_t kWavHeaderBytes = 44;

// Whether `data_bytes` of samples keep the RIFF size within 32 bits.
bool wav_size_fits(std::uint64_t data_bytes);

// The header for `data_bytes` of samples.
std::array<std::uint8_t, kWavHeaderBytes> wav_header(std::uint32_t data_bytes);

class WavSink final : public RecordingSink {
 public:
  // Writes the header with a data size of 0.
  static Result<std::unique_ptr<WavSink>> open(UniqueFd fd);

  // "invalid data" once the RIFF size would pass 32 bits (about 37 hours).
  Result<void> write(std::span<const std::int16_t> samples) override;
  Result<void> finish() override;

 private:
  explicit WavSink(RecordingFile file) : file_(std::move(file)) {}

  Result<void> rewrite_header();

  RecordingFile file_;
  std::uint32_t data_bytes_ = 0;
  std::uint32_t refreshed_at_ = 0;
  std::uint32_t flushed_at_ = 0;
  std::vector<std::uint8_t> scratch_;
};

}  // namespace vorn::audio
