#include "audio/ring.h"

#include <algorithm>

namespace vorn::audio {

namespace {

constexpr std::size_t kSamplesPerMs = kFrameRate / 1000;

}  // namespace

AudioRing::AudioRing() : samples_(kCapacity) {}

void AudioRing::clear() {
  const std::lock_guard lock(mutex_);
  write_position_ = 0;
  fill_ = 0;
}

void AudioRing::write(FrameView frame) {
  const std::lock_guard lock(mutex_);
  const std::size_t first = std::min(frame.size(), kCapacity - write_position_);
  std::copy_n(frame.begin(), first,
              samples_.begin() + static_cast<std::ptrdiff_t>(write_position_));
  std::copy(frame.begin() + static_cast<std::ptrdiff_t>(first), frame.end(), samples_.begin());
  write_position_ = (write_position_ + frame.size()) % kCapacity;
  fill_ = std::min(kCapacity, fill_ + frame.size());
}

std::string AudioRing::drain_bytes(std::uint64_t ms) const {
  const std::lock_guard lock(mutex_);
  const std::size_t wanted = std::min(ms, kMaxDrainMs) * kSamplesPerMs;
  const std::size_t count = std::min(wanted, fill_);
  std::string bytes(count * 2, '\0');
  std::size_t position = (kCapacity + write_position_ - count) % kCapacity;
  for (std::size_t i = 0; i < count; ++i) {
    put_pcm_le16(&bytes[i * 2], samples_[position]);
    position = position + 1 == kCapacity ? 0 : position + 1;
  }
  return bytes;
}

}  // namespace vorn::audio
