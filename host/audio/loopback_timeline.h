// Keeps a loopback capture's timeline continuous without stretching it.
// An idle output delivers no packets, and the page's timeline and the
// recorder need silence in their place; but a server that is only late (a
// busy machine, a process not scheduled for a while) delivers the waiting
// audio afterwards, in one burst, and silence put in for that wait would
// shift everything after it. So silence stands only for time the server
// itself vouches was empty: it reported the stream suspended, or it answered
// twice, a frame's time apart, with the stream's write position unchanged.
// A stalled server answers nothing and so vouches for nothing.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>

#include "audio/silence_fill.h"

namespace vorn::audio {

// One answer of the server about the stream.
struct StreamReport {
  SteadyTime asked_at;
  SteadyTime answered_at;
  bool suspended = false;
  // Everything the server has written into the stream so far (bytes), or
  // nothing when it could not say.
  std::optional<std::int64_t> written;
};

class LoopbackTimeline {
 public:
  explicit LoopbackTimeline(SteadyTime opened_at) : last_audio_(opened_at), anchor_(opened_at) {}

  // Audio arrived, so any gap is over. Returns how long the gap lasted when
  // no silence stood in for any of it (the server was late), else zero.
  std::chrono::nanoseconds on_audio(SteadyTime now);
  // Whether to ask the server about the stream now (one question at a time
  // is the caller's part).
  bool wants_report(SteadyTime now) const;
  void on_report(const StreamReport& report);
  // Device frames of silence the server has vouched for since the last call,
  // by the fill rule of `silence_to_fill`.
  std::uint64_t silence_due(std::uint32_t rate);

 private:
  void vouch(SteadyTime until);

  SteadyTime last_audio_;
  SteadyTime anchor_;  // the timeline is accounted for up to here
  bool filled_since_audio_ = false;
  std::optional<SteadyTime> last_answer_;
  std::optional<SteadyTime> vouched_until_;
  // The answer a later one must match to vouch for the time up to it.
  std::optional<StreamReport> baseline_;
};

}  // namespace vorn::audio
