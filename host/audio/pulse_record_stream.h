// A float record stream on one PulseAudio source, read packet by packet
// without callbacks: the capture thread polls it between waits.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "audio/audio_error.h"
#include "audio/loopback_timeline.h"
#include "audio/pulse_connection.h"

struct pa_operation;
struct pa_stream;

namespace vorn::audio {

struct RecordRequest {
  std::string source;  // source name; a sink's monitor for loopback
  std::uint32_t rate = 0;
  std::uint8_t channels = 0;
  // Narrows a monitor to one program's stream.
  std::optional<std::uint32_t> sink_input;
};

struct PacketRead {
  bool got_packet = false;
  std::size_t replaced = 0;  // non-finite samples turned into 0
};

class PulseRecordStream {
 public:
  static AudioResult<PulseRecordStream> open(PulseConnection& connection,
                                             const RecordRequest& request);

  // Appends the next waiting packet's interleaved samples to `out`.
  AudioResult<PacketRead> read(std::vector<float>& out);
  // Asks the server how far it has written into the stream, unless a
  // question is still out. The answer arrives while the connection iterates.
  void ask_report(SteadyTime now);
  // The answer to the last question once it is in; nothing while it is
  // still out, or when the server could not answer.
  std::optional<StreamReport> take_report(SteadyTime now);
  // Ends the stream; the error is for the log only.
  AudioResult<void> close();

 private:
  struct StreamDeleter {
    void operator()(pa_stream* stream) const;
  };
  struct OperationDeleter {
    void operator()(pa_operation* operation) const;
  };

  PulseRecordStream(PulseConnection& connection, std::unique_ptr<pa_stream, StreamDeleter> stream)
      : connection_(&connection), stream_(std::move(stream)) {}
  AudioError failure() const;

  PulseConnection* connection_;
  std::unique_ptr<pa_stream, StreamDeleter> stream_;
  // Declared after the stream, so it is cancelled before the stream goes.
  std::unique_ptr<pa_operation, OperationDeleter> question_;
  SteadyTime asked_at_;
};

// Copies float samples, replacing infinities and NaNs (all exponent bits set)
// by 0; returns how many were replaced.
std::size_t copy_finite(const float* samples, std::size_t count, std::vector<float>& out);

}  // namespace vorn::audio
