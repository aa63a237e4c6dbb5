// The recorder thread: takes frames off the queue and writes them, filling
// every gap the capture side reported with silence so that file time stays
// capture time.
#pragma once

#include <atomic>
#include <cstdint>
#include <future>
#include <memory>

#include "audio/recorder_queue.h"
#include "audio/recording_sink.h"
#include "core/error.h"
#include "core/output_channel.h"

namespace vorn::audio {

class Recorder {
 public:
  // `errors` may be null (no page listens). `closed` is shared with the
  // capture side, which stops handing frames once it is set.
  Recorder(RecorderReceiver receiver, std::unique_ptr<RecordingSink> sink,
           std::shared_ptr<OutputChannel> errors, std::shared_ptr<std::atomic<bool>> closed);

  // Writes until the queue is closed and drained, then finishes the file.
  // A failed write or finish sets the closed flag, is logged and sent as
  // "lecture.audio_failed" on `errors`, and ends in "lecture.write_failed".
  // The receiver is released on return, so a waiting sender wakes up.
  Result<void> run();

 private:
  Result<void> write_all(RecorderReceiver& receiver);
  Result<void> write_silence(std::uint64_t samples);
  Result<void> report(Result<void> written);

  RecorderReceiver receiver_;
  std::unique_ptr<RecordingSink> sink_;
  std::shared_ptr<OutputChannel> errors_;
  std::shared_ptr<std::atomic<bool>> closed_;
  std::uint64_t dropped_total_ = 0;
};

// Runs the recorder on a thread of its own; the future's result is run()'s.
std::future<Result<void>> start_recorder(Recorder recorder);

}  // namespace vorn::audio
