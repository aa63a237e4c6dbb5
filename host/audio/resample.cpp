/*
 * Converts a stream of mono samples to 16 kHz by sliding a sinc kernel over a buffer of recent
 * input. push() appends input, marks the whole chunks as ready, converts what the kernel can fully
 * cover and drops what no later output needs; flush() does the same with silence in place of
 * missing input, up to an exact total. Positions are kept as global input indices, and
 * buffer_start_ maps them to places in the buffer, so dropping input never moves an output. A 16
 * kHz input has no kernel and is copied straight through.
 */
#include "audio/resample.h"

#include <algorithm>
#include <limits>

#include "audio/frame.h"

namespace vorn::audio {

namespace {

constexpr std::uint32_t kOutputRate = kFrameRate;
// Signed copies of the kernel's reach, since positions before the first sample are negative and
// unsigned arithmetic would wrap.
constexpr auto kBehind = static_cast<std::int64_t>(SincKernel::kBehind);
constexpr auto kAhead = static_cast<std::int64_t>(SincKernel::kAhead);

std::uint64_t ceil_div(std::uint64_t value, std::uint64_t divisor) {
  return (value + divisor - 1) / divisor;
}

}  // namespace

AudioResult<Resampler> Resampler::create(std::uint32_t input_rate) {
  if (input_rate == 0) return audio_fail(AudioErrorKind::format, "sample rate must be positive");
  return Resampler(input_rate);
}

Resampler::Resampler(std::uint32_t input_rate)
    : input_rate_(input_rate),
      chunk_samples_(static_cast<std::uint32_t>(ceil_div(input_rate, 100))) {
  // The missing kernel is what push() and flush() later take as the sign of a pass-through.
  if (input_rate == kOutputRate) return;
  kernel_.emplace(input_rate);
  // The step is input_rate / 16000 split into whole samples and kernel steps. For 44100 Hz there
  // are 160 steps per sample, giving offset 2 and fraction 12100 * 160 / 16000 = 121. The division
  // leaves no remainder, so positions do not drift.
  step_.offset = input_rate / kOutputRate;
  step_.fraction = static_cast<std::uint32_t>(std::uint64_t{input_rate % kOutputRate} *
                                              kernel_->steps_per_sample() / kOutputRate);
  // The kernel of the first outputs reaches back before the first sample.
  buffer_.assign(SincKernel::kBehind, 0.0F);
  buffer_start_ = -kBehind;
}

AudioResult<void> Resampler::push(std::span<const float> mono, std::vector<float>& out) {
  if (finished_) return audio_fail(AudioErrorKind::format, "resampler already finished");
  input_taken_ += mono.size();
  if (!kernel_) {
    out.insert(out.end(), mono.begin(), mono.end());
    output_produced_ += mono.size();
    return {};
  }
  buffer_.insert(buffer_.end(), mono.begin(), mono.end());
  // Rounds down to whole chunks: at 48000 Hz a chunk is 480 samples, so after 1000 samples the
  // first 960 are ready.
  ready_end_ = static_cast<std::int64_t>(input_taken_ / chunk_samples_ * chunk_samples_);
  append_ready(*kernel_, std::numeric_limits<std::uint64_t>::max(), out);
  drop_consumed_input();
  return {};
}

void Resampler::flush(std::vector<float>& out) {
  if (finished_) return;
  finished_ = true;
  if (!kernel_) return;
  const SincKernel& kernel = *kernel_;
  // The total rounds up, so a single sample at 48000 Hz still gives one output.
  const std::uint64_t target = ceil_div(input_taken_ * kOutputRate, input_rate_);
  // Silence completes the last partial chunk, then whole chunks of silence
  // follow until the kernel has looked past the last output position.
  const std::uint64_t padded = ceil_div(input_taken_, chunk_samples_) * chunk_samples_;
  buffer_.resize(buffer_.size() + (padded - input_taken_), 0.0F);
  ready_end_ = static_cast<std::int64_t>(padded);
  append_ready(kernel, target, out);
  // The last outputs may need up to 64 samples of look-ahead beyond the padded chunk, which can
  // take several chunks of silence when chunks are short.
  while (output_produced_ < target) {
    drop_consumed_input();
    buffer_.resize(buffer_.size() + chunk_samples_, 0.0F);
    ready_end_ += chunk_samples_;
    append_ready(kernel, target, out);
  }
  buffer_.clear();
}

void Resampler::append_ready(const SincKernel& kernel, std::uint64_t limit,
                             std::vector<float>& out) {
  const std::size_t count = outputs_ready(kernel.steps_per_sample(), limit);
  const std::size_t first = out.size();
  // Growing `out` may move its storage, so the span is taken only afterwards.
  out.resize(first + count);
  // Translates the global position into the buffer offset of the kernel's first tap; at the start
  // this is 0 - 63 + 63 = 0. convolve() advances it, and the lines below translate it back.
  KernelPosition at{next_index_ - kBehind - buffer_start_, next_fraction_};
  kernel.convolve(buffer_.data(), at, step_, std::span(out).subspan(first, count));
  next_index_ = buffer_start_ + kBehind + at.offset;
  next_fraction_ = at.fraction;
  output_produced_ += count;
}

// Outputs whose kernel lies inside the ready input: their positions, in steps,
// stay below the step of input sample ready_end_ - kAhead.
std::uint64_t Resampler::outputs_ready(std::int64_t steps, std::uint64_t limit) const {
  // For the first 480 samples at 48000 Hz, room is 480 - 64 = 416 and stride is 3, so 139 outputs
  // are ready. The last lies at 414 and reads up to sample 478.
  const std::int64_t room = (ready_end_ - kAhead - next_index_) * steps - next_fraction_;
  // Returning early also keeps the unsigned subtraction from `limit` below from wrapping.
  if (room <= 0 || output_produced_ >= limit) return 0;
  const std::int64_t stride = step_.offset * steps + step_.fraction;
  const auto ready = static_cast<std::uint64_t>((room + stride - 1) / stride);
  return std::min(ready, limit - output_produced_);
}

void Resampler::drop_consumed_input() {
  const std::int64_t unused = next_index_ - kBehind - buffer_start_;
  // With a very large step the next kernel can start beyond the buffered input; the cap then
  // empties the buffer, and a later call drops the rest.
  const auto drop =
      std::min(static_cast<std::size_t>(std::max<std::int64_t>(unused, 0)), buffer_.size());
  buffer_.erase(buffer_.begin(), buffer_.begin() + static_cast<std::ptrdiff_t>(drop));
  buffer_start_ += static_cast<std::int64_t>(drop);
}

}  // namespace vorn::audio
