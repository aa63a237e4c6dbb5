/*
 * Links the capture thread to a recorder that runs in the background. A start reserves the tap,
 * creates the file and its sink without the lock, then attaches a new queue whose receiving end
 * goes to the recorder. hand_off() copies frames into that queue and counts the samples that find
 * no room. stop() detaches the recording under the lock, then sends any remaining gap, closes the
 * queue and waits for the recorder's result.
 */
#include "audio/recording_tap.h"

#include <string>
#include <utility>

#include "audio/ogg_opus_sink.h"
#include "audio/recorder.h"
#include "audio/wav_sink.h"
#include "core/log.h"

namespace vorn::audio {

namespace {

template <typename Sink>
Result<std::unique_ptr<RecordingSink>> opened(Result<std::unique_ptr<Sink>> sink) {
  if (!sink) return fail(kRecordingWriteFailed, sink.error().text());
  return std::unique_ptr<RecordingSink>(std::move(*sink));
}

Result<std::unique_ptr<RecordingSink>> create_sink(RecordingFormat format,
                                                   const RecordingFileFactory& create_file) {
  UniqueFd fd = VORN_TRY(create_file());
  if (format == RecordingFormat::wav) return opened(WavSink::open(std::move(fd)));
  return opened(OggOpusSink::open(std::move(fd)));
}

}  // namespace

Result<RecordingFormat> parse_recording_format(std::optional<std::string_view> format) {
  if (!format || *format == "opus") return RecordingFormat::opus;
  if (*format == "wav") return RecordingFormat::wav;
  return fail(kRecordingWriteFailed);
}

RecordingTap::~RecordingTap() { (void)stop(); }

void RecordingTap::hand_off(FrameView frame) noexcept {
  try {
    const std::scoped_lock lock(mutex_);
    // A recording marked closed stays attached until stop() collects its outcome; its frames are
    // ignored meanwhile.
    if (!attached_ || attached_->closed->load()) return;
    RecorderMessage message{{frame.begin(), frame.end()}, dropped_.load()};
    switch (attached_->sender.try_push(message)) {
      case PushOutcome::ok:
        // Cleared only once the queue has taken the count along. A refused frame leaves it
        // standing and adds its own samples: three refusals in a row make 960.
        dropped_.store(0);
        break;
      case PushOutcome::full:
        dropped_.fetch_add(kFrameSamples);
        break;
      case PushOutcome::receiver_gone:
        attached_->closed->store(true);
        break;
    }
  } catch (...) {
    // Only the copy can fail: the frame is lost like one that found the
    // queue full, and becomes silence in the file.
    dropped_.fetch_add(kFrameSamples);
  }
}

Result<void> RecordingTap::start(RecordingFormat format, const RecordingFileFactory& create_file,
                                 std::shared_ptr<OutputChannel> errors) {
  VORN_TRY(reserve());
  auto sink = create_sink(format, create_file);
  const std::scoped_lock lock(mutex_);
  // Cleared before the result is looked at, so a failed file or header also gives up the
  // reservation and a later start can succeed.
  starting_ = false;
  if (!sink) return std::unexpected(std::move(sink).error());
  return attach_locked(std::move(*sink), std::move(errors));
}

Result<void> RecordingTap::reserve() {
  const std::scoped_lock lock(mutex_);
  if (attached_ || starting_) return fail(kRecordingWriteFailed);
  starting_ = true;
  return {};
}

Result<void> RecordingTap::attach(std::unique_ptr<RecordingSink> sink,
                                  std::shared_ptr<OutputChannel> errors) {
  const std::scoped_lock lock(mutex_);
  if (starting_) return fail(kRecordingWriteFailed);
  return attach_locked(std::move(sink), std::move(errors));
}

// The caller holds mutex_. attached_ is set only after the recorder has started, so a failed
// thread start leaves the tap free for another attempt.
Result<void> RecordingTap::attach_locked(std::unique_ptr<RecordingSink> sink,
                                         std::shared_ptr<OutputChannel> errors) {
  if (attached_) return fail(kRecordingWriteFailed);
  auto [sender, receiver] = make_recorder_queue();
  auto closed = std::make_shared<std::atomic<bool>>(false);
  std::future<Result<void>> outcome;
  try {
    outcome =
        start_recorder(Recorder(std::move(receiver), std::move(sink), std::move(errors), closed));
  } catch (const std::system_error&) {
    return fail(kRecordingWriteFailed);
  }
  dropped_.store(0);
  attached_.emplace(Attached{std::move(sender), std::move(closed), std::move(outcome)});
  return {};
}

Result<void> RecordingTap::stop() {
  std::optional<Attached> detached;
  std::uint64_t dropped = 0;
  {
    // Only the detaching happens under the lock. Waiting for the recorder to drain while holding
    // it would stall hand_off() on the capture thread.
    const std::scoped_lock lock(mutex_);
    detached = std::exchange(attached_, std::nullopt);
    dropped = dropped_.exchange(0);
  }
  if (!detached) return {};
  // Frames dropped just before the stop are still capture time.
  if (dropped > 0) detached->sender.push(RecorderMessage{{}, dropped});
  // Has to precede the wait for the outcome: the receiver's pop() reports the end only once the
  // queue is closed and empty.
  detached->sender.close();
  try {
    // get() rethrows an exception that ended the recorder, which the handler turns into an
    // ordinary error.
    return detached->outcome.get();
  } catch (...) {
    return fail(kRecordingWriteFailed);
  }
}

void RecordingTap::finalize_at_exit() {
  if (!stop()) log_warn("exit.audio_finalize_failed");
}

}  // namespace vorn::audio
