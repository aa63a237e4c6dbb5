/*
 * Drains the recorder queue into a sink on a thread of its own. A message's reported gap is
 * written as silence ahead of its samples. The first error ends the draining, and run() passes the
 * outcome through report() once.
 */
#include "audio/recorder.h"

#include <algorithm>
#include <string>

#include "audio/frame.h"
#include "core/log.h"
#include "core/signal_stack.h"

namespace vorn::audio {

Recorder::Recorder(RecorderReceiver receiver, std::unique_ptr<RecordingSink> sink,
                   std::shared_ptr<OutputChannel> errors, std::shared_ptr<std::atomic<bool>> closed)
    : receiver_(std::move(receiver)),
      sink_(std::move(sink)),
      errors_(std::move(errors)),
      closed_(std::move(closed)) {}

Result<void> Recorder::run() {
  Result<void> written;
  {
    // Moved into this scope so that a waiting sender is freed before finish() runs. This also
    // means run() can be called once.
    RecorderReceiver receiver = std::move(receiver_);
    written = write_all(receiver);
  }
  if (written) written = sink_->finish();
  if (dropped_total_ > 0) {
    // Samples divided by samples per millisecond: at 48000 Hz, 960 dropped samples would be 20 ms.
    log_warn("record audio dropped totalMs=" +
             std::to_string(dropped_total_ / (kFrameRate / 1000)));
  }
  return report(std::move(written));
}

Result<void> Recorder::write_all(RecorderReceiver& receiver) {
  while (true) {
    const auto message = receiver.pop();
    if (!message) return {};
    const RecorderMessage& next = *message;
    if (next.dropped > 0) {
      if (dropped_total_ == 0) {
        log_warn("record audio queue full: dropped frames, filled with silence");
      }
      dropped_total_ += next.dropped;
      VORN_TRY(write_silence(next.dropped));
    }
    VORN_TRY(sink_->write(next.samples));
  }
}

Result<void> Recorder::write_silence(std::uint64_t samples) {
  static constexpr Frame kSilence{};
  while (samples > 0) {
    // A gap of two and a half frames becomes two full pieces and a half one.
    const std::size_t piece = std::min<std::uint64_t>(samples, kFrameSamples);
    VORN_TRY(sink_->write(std::span(kSilence).first(piece)));
    samples -= piece;
  }
  return {};
}

Result<void> Recorder::report(Result<void> written) {
  if (written) return {};
  // Set before logging and posting, so the capture side can stop as early as possible.
  closed_->store(true);
  log_warn("record audio write failed: " + written.error().text());
  if (errors_) errors_->post("lecture.audio_failed");
  return fail(kRecordingWriteFailed);
}

std::future<Result<void>> start_recorder(Recorder recorder) {
  // The future's destructor waits for the thread, so dropping it blocks until run() returns.
  // Signal stacks are per thread, hence the call inside.
  return std::async(std::launch::async, [recorder = std::move(recorder)]() mutable {
    use_signal_stack();
    return recorder.run();
  });
}

}  // namespace vorn::audio
