// The audio engine's hold on the lecture recorder. The capture thread hands
// every frame over without ever waiting; command threads start and stop the
// recording. At most one recording runs at a time.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>

#include "audio/frame.h"
#include "audio/recorder_queue.h"
#include "audio/recording_sink.h"
#include "core/error.h"
#include "core/output_channel.h"
#include "core/unique_fd.h"

namespace vorn::audio {

enum class RecordingFormat { opus, wav };

// "opus" (also when absent) or "wav"; anything else is "lecture.write_failed".
Result<RecordingFormat> parse_recording_format(std::optional<std::string_view> format);

// Makes the file a starting recording writes to. The tap calls it only once
// it knows the recording can start, so a refused start creates nothing.
using RecordingFileFactory = std::function<Result<UniqueFd>()>;

class RecordingTap {
 public:
  RecordingTap() = default;
  RecordingTap(const RecordingTap&) = delete;
  RecordingTap& operator=(const RecordingTap&) = delete;
  // A recording still running is stopped and its file finished.
  ~RecordingTap();

  // On the capture thread, for every frame. A full queue drops the frame and
  // counts its samples, which the next frame that gets through carries along
  // to be written as silence.
  void hand_off(FrameView frame) noexcept;

  // Starts recording in `format` into the file `create_file` makes. Fails
  // with "lecture.write_failed" (already recording, header not written) or
  // the factory's error. `errors` (may be null) hears "lecture.audio_failed"
  // if writing fails later.
  Result<void> start(RecordingFormat format, const RecordingFileFactory& create_file,
                     std::shared_ptr<OutputChannel> errors);

  // Records into an already opened sink; start() ends here once the file and
  // its header exist. "lecture.write_failed" when a recording runs.
  Result<void> attach(std::unique_ptr<RecordingSink> sink, std::shared_ptr<OutputChannel> errors);

  // Ends the recording: the frames queued so far and a pending gap are
  // written and the file finished. "lecture.write_failed" when the recording
  // failed; with no recording, success.
  Result<void> stop();

  // The exit sequence's stop: a failure is logged, never returned.
  void finalize_at_exit();

 private:
  struct Attached {
    RecorderSender sender;
    std::shared_ptr<std::atomic<bool>> closed;
    std::future<Result<void>> outcome;
  };

  Result<void> attach_locked(std::unique_ptr<RecordingSink> sink,
                             std::shared_ptr<OutputChannel> errors);
  Result<void> reserve();

  std::mutex mutex_;
  std::optional<Attached> attached_;
  // A start between its check and its attach: creating the file and writing
  // its header happen outside the lock, which the capture thread needs for
  // every frame.
  bool starting_ = false;
  std::atomic<std::uint64_t> dropped_{0};
};

}  // namespace vorn::audio
