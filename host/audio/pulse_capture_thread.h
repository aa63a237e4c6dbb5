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

// Reports the outcome of the first open through `started`, then captures
// until `request.stop` is set or capture fails for good.
void run_pulse_capture(CaptureRequest request, std::promise<AudioResult<void>> started);

}  // namespace vorn::audio
