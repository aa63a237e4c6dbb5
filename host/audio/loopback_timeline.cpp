#include "audio/loopback_timeline.h"

#include <algorithm>

namespace vorn::audio {

namespace {

// Between the answer that vouches and the one that confirms it: a server that
// has just woken delivers what it owed well within a frame's time, so a
// matching second answer is no longer the stale first one repeated.
constexpr std::chrono::milliseconds kConfirmSpacing{20};

}  // namespace

std::chrono::nanoseconds LoopbackTimeline::on_audio(SteadyTime now) {
  const auto gap = now - last_audio_;
  const bool late = !filled_since_audio_;
  last_audio_ = now;
  anchor_ = now;
  filled_since_audio_ = false;
  last_answer_.reset();
  vouched_until_.reset();
  baseline_.reset();
  return late ? std::chrono::duration_cast<std::chrono::nanoseconds>(gap)
              : std::chrono::nanoseconds{0};
}

bool LoopbackTimeline::wants_report(SteadyTime now) const {
  if (now - last_audio_ < kSilenceMinGap) return false;
  return !last_answer_ || now - *last_answer_ >= kConfirmSpacing;
}

void LoopbackTimeline::on_report(const StreamReport& report) {
  // Asked before the latest audio, it speaks of time that audio covered.
  if (report.asked_at < last_audio_) return;
  last_answer_ = report.answered_at;
  // A suspended device produces nothing, now or later.
  if (report.suspended) {
    vouch(report.asked_at);
    return;
  }
  if (!report.written) return;
  if (!baseline_ || baseline_->written != report.written) {
    baseline_ = report;
    return;
  }
  if (report.asked_at - baseline_->answered_at < kConfirmSpacing) return;
  vouch(baseline_->answered_at);
  baseline_ = report;
}

std::uint64_t LoopbackTimeline::silence_due(std::uint32_t rate) {
  if (!vouched_until_) return 0;
  const SilenceFill fill = silence_to_fill(anchor_, *vouched_until_, rate);
  anchor_ = fill.anchor;
  if (fill.frames > 0) filled_since_audio_ = true;
  return fill.frames;
}

void LoopbackTimeline::vouch(SteadyTime until) {
  vouched_until_ = std::max(vouched_until_.value_or(until), until);
}

}  // namespace vorn::audio
