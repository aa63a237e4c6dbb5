// The audio engine: one long-lived object owning the capture backend, the
// running flag, the ring of recent audio and the recording tap. The audio
// commands are thin calls into it.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "audio/capture_backend.h"
#include "audio/frame_sink.h"
#include "audio/recording_tap.h"
#include "audio/ring.h"

namespace vorn::audio {

class AudioEngine {
 public:
  AudioEngine();
  explicit AudioEngine(std::unique_ptr<CaptureBackend> backend);
  ~AudioEngine();
  AudioEngine(const AudioEngine&) = delete;
  AudioEngine& operator=(const AudioEngine&) = delete;

  CaptureCapabilities capabilities() const { return capabilities_; }
  AudioResult<std::vector<DeviceEntry>> list_devices(std::string_view source);
  AudioResult<std::vector<ProgramEntry>> list_programs();
  AudioResult<void> start(std::string_view source, std::optional<std::string> device_id,
                          const CaptureChannels& channels);
  void stop();
  // Stops the recording and capture when the page that started capture is
  // gone (closed or reloaded): nobody would ever stop them, and the next page
  // could neither start afresh nor close the lecture they record into.
  // True when it stopped them.
  bool stop_if_page_gone();

  // The newest `ms` of audio (at most 20 s) as 16-bit little-endian bytes.
  std::string drain_ring(std::uint64_t ms) const { return ring_.drain_bytes(ms); }
  RecordingTap& recording() { return tap_; }

  // Exit: the recording is finished before capture stops.
  void finalize_at_exit();

 private:
  AudioResult<void> open_capture(std::string_view source, std::optional<std::string> device_id,
                                 const CaptureChannels& channels);
  // Callers hold backend_mutex_.
  void stop_locked();

  mutable std::mutex backend_mutex_;
  std::unique_ptr<CaptureBackend> backend_;
  const CaptureCapabilities capabilities_;  // fixed by the platform
  // The running capture's frames channel: it tells whether its page is there.
  std::shared_ptr<OutputChannel> page_;
  std::shared_ptr<std::atomic<bool>> running_ = std::make_shared<std::atomic<bool>>(false);
  AudioRing ring_;
  RecordingTap tap_;
};

}  // namespace vorn::audio
