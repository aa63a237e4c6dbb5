/*
 * Keeps the latest samples in a fixed circular buffer, where new frames overwrite the oldest.
 * Writing and reading share one mutex, and the write position and fill count together tell which
 * samples are valid. Reading copies without consuming, so repeated drains can return the same
 * audio.
 */
#include "audio/ring.h"

#include <algorithm>

namespace vorn::audio {

namespace {

constexpr std::size_t kSamplesPerMs = kFrameRate / 1000;

}  // namespace

AudioRing::AudioRing() : samples_(kCapacity) {}

// The old samples stay in memory, but a fill count of zero puts them out of reach.
void AudioRing::clear() {
  const std::lock_guard lock(mutex_);
  write_position_ = 0;
  fill_ = 0;
}

void AudioRing::write(FrameView frame) {
  const std::lock_guard lock(mutex_);
  // With 100 places left, a 320-sample frame puts 100 at the end and 220 at the front.
  const std::size_t first = std::min(frame.size(), kCapacity - write_position_);
  std::copy_n(frame.begin(), first,
              samples_.begin() + static_cast<std::ptrdiff_t>(write_position_));
  std::copy(frame.begin() + static_cast<std::ptrdiff_t>(first), frame.end(), samples_.begin());
  write_position_ = (write_position_ + frame.size()) % kCapacity;
  fill_ = std::min(kCapacity, fill_ + frame.size());
}

std::vector<std::int16_t> AudioRing::newest(std::size_t wanted) const {
  const std::lock_guard lock(mutex_);
  const std::size_t count = std::min(wanted, fill_);
  std::vector<std::int16_t> copy(count);
  // Adding kCapacity first keeps the unsigned subtraction from wrapping when the range starts
  // before the buffer's end.
  const std::size_t start = (kCapacity + write_position_ - count) % kCapacity;
  const std::size_t first = std::min(count, kCapacity - start);
  const auto begin = samples_.begin() + static_cast<std::ptrdiff_t>(start);
  std::copy_n(begin, first, copy.begin());
  std::copy_n(samples_.begin(), count - first, copy.begin() + static_cast<std::ptrdiff_t>(first));
  return copy;
}

// The capture thread writes under the same lock, so only the plain copy
// happens under it; the conversion to bytes does not.
std::string AudioRing::drain_bytes(std::uint64_t ms) const {
  // Capping before multiplying keeps a huge `ms` from overflowing; less audio comes back if less
  // is held.
  const std::vector<std::int16_t> samples = newest(std::min(ms, kMaxDrainMs) * kSamplesPerMs);
  std::string bytes(samples.size() * 2, '\0');
  for (std::size_t i = 0; i < samples.size(); ++i) put_pcm_le16(&bytes[i * 2], samples[i]);
  return bytes;
}

}  // namespace vorn::audio
