// The audio parts of a lecture for playback, in recording order.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>
#include <vector>

#include "core/error.h"

namespace vorn {

enum class AudioFormat { opus, wav };

struct AudioPartName {
  int part = 1;  // 1 for "audio.<ext>", n for "audio-<n>.<ext>"
  AudioFormat format = AudioFormat::opus;
};

// What an audio part holds before its first sample: the Ogg Opus header
// pages, or the WAV header.
inline constexpr std::uint64_t kOpusHeaderBytes = 93;
inline constexpr std::uint64_t kWavHeaderBytes = 44;

constexpr std::uint64_t audio_header_bytes(AudioFormat format) {
  return format == AudioFormat::opus ? kOpusHeaderBytes : kWavHeaderBytes;
}

// "audio.opus", "audio.wav", or "audio-<n>.opus"/".wav" with n from 2 to 99
// written without leading zeros; anything else is not an audio part.
std::optional<AudioPartName> parse_audio_part_name(std::string_view name);

struct AudioPart {
  std::filesystem::path path;  // absolute
  int part = 1;
  std::uint64_t duration_ms = 0;
};

// The lecture's audio part files with a known, non-zero duration, sorted by
// part number. Directories and links under audio names are skipped.
Result<std::vector<AudioPart>> lecture_audio_files(std::string_view vault, std::string_view dir);

}  // namespace vorn
