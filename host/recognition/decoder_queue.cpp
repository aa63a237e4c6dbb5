/*
 * Passes jobs from the network side to a decoder thread under one mutex. queued_samples_ follows
 * the audio in jobs_, so whatever adds, takes or clears audio must change both together.
 */
#include "recognition/decoder_queue.h"

#include <utility>

namespace vorn::recognition {

bool DecoderQueue::push_audio(std::vector<std::int16_t> samples) {
  {
    std::lock_guard lock(mutex_);
    // An abandoned queue reports success, so the caller does not mistake a closed session for an
    // overload.
    if (abandoned_) return true;
    // The bound itself still fits: with a limit of 10, 8 queued plus 3 is refused, 8 plus 2 is
    // taken.
    if (queued_samples_ + samples.size() > max_samples_) return false;
    queued_samples_ += samples.size();
    jobs_.emplace_back(AudioJob{std::move(samples)});
  }
  ready_.notify_one();
  return true;
}

void DecoderQueue::push(DecoderJob job) {
  {
    std::lock_guard lock(mutex_);
    if (abandoned_) return;
    jobs_.push_back(std::move(job));
  }
  ready_.notify_one();
}

void DecoderQueue::abandon() {
  {
    std::lock_guard lock(mutex_);
    abandoned_ = true;
    jobs_.clear();
    queued_samples_ = 0;
  }
  ready_.notify_all();
}

std::optional<DecoderJob> DecoderQueue::pop(const std::stop_token& stop) {
  std::unique_lock lock(mutex_);
  ready_.wait(lock, stop, [this] { return abandoned_ || !jobs_.empty(); });
  // A stop wins over jobs that are still queued.
  if (abandoned_ || stop.stop_requested() || jobs_.empty()) return std::nullopt;
  DecoderJob job = std::move(jobs_.front());
  jobs_.pop_front();
  if (auto* audio = std::get_if<AudioJob>(&job)) {
    while (!jobs_.empty() && std::holds_alternative<AudioJob>(jobs_.front())) {
      auto& next = std::get<AudioJob>(jobs_.front()).samples;
      audio->samples.insert(audio->samples.end(), next.begin(), next.end());
      jobs_.pop_front();
    }
    // The merged size covers every block taken: 2 and 3 samples give back 5.
    queued_samples_ -= audio->samples.size();
  }
  return job;
}

}  // namespace vorn::recognition
