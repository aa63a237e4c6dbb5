// The body of the capture thread: open the device, read and convert packets,
// fill loopback silence, follow the default output, reopen after loopback
// errors, and flush the last frame when it ends.
#pragma once

#include <atomic>
#include <future>
#include <memory>
#include <optional>
#include <string>

#include "audio/capture_backend.h"

namespace vorn::audio {

struct CaptureRequest {
  CaptureSource source;
  std::optional<std::string> device_id;
  std::shared_ptr<FrameSink> frames;
  ErrorSink errors;
  std::shared_ptr<std::atomic<bool>> stop;
};

// How a capture that cannot go on ends, in the error sink's terms: an error
// while capturing sets the stop flag and always reaches the sink, even when a
// stop was already asked for (the page drops what belongs to an older start);
// giving up on the followed output reaches it only when nobody had asked to
// stop, since the stop itself then ended the search.
void end_with_capture_error(const CaptureRequest& request, const AudioError& error);
void end_without_output(const CaptureRequest& request);

// Reports the outcome of the first open through `started`, then captures
// until `request.stop` is set or capture fails for good.
void run_pulse_capture(CaptureRequest request, std::promise<AudioResult<void>> started);

}  // namespace vorn::audio
