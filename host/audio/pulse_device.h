// Opening a capture device on PulseAudio: a microphone is a source, system
// loopback the monitor of a sink, one program's output the monitor of its
// sink input. Each opened device owns its own connection and pipeline.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "audio/capture_backend.h"
#include "audio/loopback_timeline.h"
#include "audio/pipeline.h"
#include "audio/pulse_connection.h"
#include "audio/pulse_record_stream.h"

namespace vorn::audio {

struct OpenedDevice {
  // Heap-held so the stream's pointer to it survives moves.
  std::unique_ptr<PulseConnection> connection;
  PulseRecordStream stream;
  Pipeline pipeline;
  std::uint32_t rate = 0;
  std::uint16_t channels = 0;
  // Following the default output: the sink opened, and when it was last compared.
  std::optional<std::string> watched_sink;
  SteadyTime last_check;
  // Loopback only: what stands for the time the output delivered nothing.
  std::optional<LoopbackTimeline> timeline;
  bool non_finite_reported = false;
};

// `watch_default` is set exactly for system loopback without a chosen device.
AudioResult<OpenedDevice> open_pulse_device(const CaptureSource& source,
                                            const std::optional<std::string>& device_id,
                                            bool watch_default);

// The sink the server plays to by default, for the default-device watch.
AudioResult<std::string> default_sink_name(PulseConnection& connection);

AudioResult<std::vector<DeviceEntry>> list_pulse_devices(SourceKind kind);

// The programs whose streams play now, once each; vorn's own playback is not
// offered, since capturing it would feed the lecture its own voice.
AudioResult<std::vector<ProgramEntry>> list_pulse_programs();

}  // namespace vorn::audio
