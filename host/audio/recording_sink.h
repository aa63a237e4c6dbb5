// Where the recorder puts samples: a WAV or an Ogg/Opus file. Both keep the
// file playable while it grows, since a crash must leave a usable recording.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "core/error.h"

namespace vorn::audio {

// A recording that cannot start, write or finish answers in the lecture
// area: to the page it is one more lecture file that could not be written.
inline constexpr std::string_view kRecordingWriteFailed = "lecture.write_failed";

// Errors are the I/O kind text ("no storage space"), "invalid data" or
// "opus"; the recorder puts them into its log line.
class RecordingSink {
 public:
  RecordingSink() = default;
  RecordingSink(const RecordingSink&) = delete;
  RecordingSink& operator=(const RecordingSink&) = delete;
  virtual ~RecordingSink() = default;

  // Appends 16 kHz mono samples, any count.
  virtual Result<void> write(std::span<const std::int16_t> samples) = 0;
  // Completes the file and flushes it to the disk. Closing is left to the
  // destructor.
  virtual Result<void> finish() = 0;
};

}  // namespace vorn::audio
