// The last 20 s of finished audio, written by the frame sink on the capture
// thread and read back by `audio_drain_ring` on a command thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "audio/frame.h"

namespace vorn::audio {

class AudioRing {
 public:
  static constexpr std::size_t kCapacity = 20 * std::size_t{kFrameRate};  // 320,000 samples
  static constexpr std::uint64_t kMaxDrainMs = 20'000;

  AudioRing();

  // Forgets everything, so that a new capture never reads the previous one.
  void clear();

  // Overwrites the oldest samples once the ring is full.
  void write(FrameView frame);

  // The newest min(ms, 20000) x 16 samples, or fewer when the ring does not
  // hold that much yet, oldest first, as 16-bit little-endian bytes. Reading
  // leaves the ring unchanged.
  std::string drain_bytes(std::uint64_t ms) const;

 private:
  // The newest min(wanted, held) samples, oldest first.
  std::vector<std::int16_t> newest(std::size_t wanted) const;

  mutable std::mutex mutex_;
  std::vector<std::int16_t> samples_;  // preallocated, never resized
  std::size_t write_position_ = 0;
  std::size_t fill_ = 0;
};

}  // namespace vorn::audio
