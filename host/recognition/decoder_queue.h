// What a connection hands its decoder thread: audio, finalise and end, in
// arrival order. The queue is bounded by the audio it holds, so a client
// that sends faster than the decoder keeps up is told so instead of growing
// the host's memory without limit.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <stop_token>
#include <variant>
#include <vector>

namespace vorn::recognition {

struct AudioJob {
  std::vector<std::int16_t> samples;
};
struct FinalizeJob {};
struct EndJob {};
using DecoderJob = std::variant<AudioJob, FinalizeJob, EndJob>;

class DecoderQueue {
 public:
  explicit DecoderQueue(std::size_t max_samples) : max_samples_(max_samples) {}

  // False when the audio would pass the bound (nothing is queued then).
  bool push_audio(std::vector<std::int16_t> samples);
  void push(DecoderJob job);
  // Drops what is queued; pop gives nothing from now on.
  void abandon();

  // Waits for the next job; adjacent audio comes back as one job so the
  // decoder catches up in large steps. nullopt once abandoned or stopped.
  std::optional<DecoderJob> pop(const std::stop_token& stop);

 private:
  std::mutex mutex_;
  std::condition_variable_any ready_;
  std::deque<DecoderJob> jobs_;
  std::size_t queued_samples_ = 0;
  const std::size_t max_samples_;
  bool abandoned_ = false;
};

}  // namespace vorn::recognition
