// The narrow interface every platform's capture sits behind: capabilities,
// device listing, and one capture at a time that feeds a frame sink.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "audio/audio_error.h"
#include "audio/capture_source.h"
#include "audio/frame.h"

namespace vorn::audio {

struct CaptureCapabilities {
  bool system_loopback = false;
  bool process_loopback = false;
  bool raw_mic_mode = false;
};

struct DeviceEntry {
  std::string id;
  std::string name;
  bool is_default = false;
};

// A program playing sound now, capturable as "process:<process_id>".
struct ProgramEntry {
  std::uint32_t process_id = 0;
  std::string name;
  std::string icon;  // a freedesktop icon name; empty when the program gives none
};

// Receives every finished frame on the capture thread.
class FrameSink {
 public:
  virtual ~FrameSink() = default;
  virtual void on_frame(FrameView frame) = 0;
};

// Told once when capture ends on an error nobody asked for.
using ErrorSink = std::function<void(const AudioError&)>;

class CaptureBackend {
 public:
  virtual ~CaptureBackend() = default;

  virtual CaptureCapabilities capabilities() const = 0;
  virtual AudioResult<std::vector<DeviceEntry>> list_devices(SourceKind kind) = 0;
  // One entry per program, in the order the system lists their streams.
  virtual AudioResult<std::vector<ProgramEntry>> list_programs() = 0;
  // Returns once the device delivers, or with the reason it cannot.
  virtual AudioResult<void> start(CaptureSource source, std::optional<std::string> device_id,
                                  std::shared_ptr<FrameSink> frames, ErrorSink errors) = 0;
  // Returns after the capture thread flushed its last frame and ended.
  virtual void stop() = 0;
};

// The backend of this platform.
std::unique_ptr<CaptureBackend> make_capture_backend();

}  // namespace vorn::audio
