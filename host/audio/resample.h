// Rate conversion of mono float audio to 16 kHz: a 128-tap windowed-sinc
// interpolator working on 10 ms input chunks. Output sample k is the input
// signal at time k / 16000: an output waits until the kernel's look-ahead has
// arrived, so the kernel's delay never shows. Capture and media import both
// use it, so it knows nothing of devices.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "audio/audio_error.h"
#include "audio/resample_kernel.h"

namespace vorn::audio {

class Resampler {
 public:
  // "sample rate must be positive" for 0. A 16 kHz input passes through.
  static AudioResult<Resampler> create(std::uint32_t input_rate);

  // Appends the samples that became ready; input short of a whole chunk waits
  // for the next push. "resampler already finished" after flush.
  AudioResult<void> push(std::span<const float> mono, std::vector<float>& out);

  // Converts what is still waiting, padded with silence, and ends with exactly
  // ceil(input samples * 16000 / input rate) samples in total. Later flushes
  // add nothing.
  void flush(std::vector<float>& out);

  std::uint32_t input_rate() const { return input_rate_; }

 private:
  explicit Resampler(std::uint32_t input_rate);

  void append_ready(const SincKernel& kernel, std::uint64_t limit, std::vector<float>& out);
  std::uint64_t outputs_ready(std::int64_t steps, std::uint64_t limit) const;
  void drop_consumed_input();

  std::uint32_t input_rate_;
  std::uint32_t chunk_samples_;
  std::optional<SincKernel> kernel_;  // none for a 16 kHz input
  // Input samples per output sample.
  KernelPosition step_;
  std::uint64_t input_taken_ = 0;
  std::uint64_t output_produced_ = 0;
  bool finished_ = false;

  // Input from global index buffer_start_ on; negative indices are the
  // silence before the first sample.
  std::vector<float> buffer_;
  std::int64_t buffer_start_ = 0;
  // Input before this global index came in whole chunks and may be used.
  std::int64_t ready_end_ = 0;
  // The next output lies at input index next_index_ plus next_fraction_ steps.
  std::int64_t next_index_ = 0;
  std::uint32_t next_fraction_ = 0;
};

}  // namespace vorn::audio
