/*
 * Records from one PulseAudio source as native-endian floats, in the rate and channel count the
 * caller passes. Opening runs the connection's loop until the stream is ready; after that, reading
 * and reporting look at what has already arrived, so the caller has to iterate the connection
 * between calls. The stream borrows the connection, which must outlive it. Holes and non-finite
 * samples come out as zeros, so later steps get finite values.
 */
#include "audio/pulse_record_stream.h"

#include <pulse/context.h>
#include <pulse/error.h>
#include <pulse/operation.h>
#include <pulse/stream.h>

#include <bit>
#include <chrono>

namespace vorn::audio {

namespace {

using Clock = std::chrono::steady_clock;

constexpr auto kReadyTimeout = std::chrono::seconds(3);
constexpr auto kPollStep = std::chrono::milliseconds(50);
// Small fragments keep packets flowing every 10 ms, so a quiet cycle really
// means the source is idle.
constexpr std::uint32_t kFragmentMs = 10;

// The eight exponent bits of a 32-bit float. 1.0 is 0x3f800000 and passes, infinity is 0x7f800000
// and fails. A bit test also holds under compiler options that assume all floats are finite.
constexpr std::uint32_t kExponentMask = 0x7f800000U;

}  // namespace

// Appends behind what `out` already holds. The resize may move its storage, so `samples` must not
// point into `out`.
std::size_t copy_finite(const float* samples, std::size_t count, std::vector<float>& out) {
  std::size_t replaced = 0;
  const std::size_t start = out.size();
  out.resize(start + count);
  for (std::size_t i = 0; i < count; ++i) {
    const bool finite = (std::bit_cast<std::uint32_t>(samples[i]) & kExponentMask) != kExponentMask;
    out[start + i] = finite ? samples[i] : 0.0F;
    replaced += finite ? 0 : 1;
  }
  return replaced;
}

void PulseRecordStream::StreamDeleter::operator()(pa_stream* stream) const {
  // A stream that failed or never became ready is just released.
  if (pa_stream_get_state(stream) == PA_STREAM_READY) pa_stream_disconnect(stream);
  pa_stream_unref(stream);
}

void PulseRecordStream::OperationDeleter::operator()(pa_operation* operation) const {
  if (pa_operation_get_state(operation) == PA_OPERATION_RUNNING) pa_operation_cancel(operation);
  pa_operation_unref(operation);
}

AudioError PulseRecordStream::failure() const {
  return AudioError{AudioErrorKind::device, connection_->last_error()};
}

AudioResult<PulseRecordStream> PulseRecordStream::open(PulseConnection& connection,
                                                       const RecordRequest& request) {
  const pa_sample_spec spec{PA_SAMPLE_FLOAT32NE, request.rate, request.channels};
  // Refuses a rate or channel count of 0, among others, before a stream is created.
  if (pa_sample_spec_valid(&spec) == 0) {
    return audio_fail(AudioErrorKind::device, "unusable device format");
  }
  std::unique_ptr<pa_stream, StreamDeleter> raw(
      pa_stream_new(connection.context(), "vorn capture", &spec, nullptr));
  if (!raw) return audio_fail(AudioErrorKind::device, connection.last_error());
  PulseRecordStream stream(connection, std::move(raw));
  pa_stream* handle = stream.stream_.get();
  // Has to come before the connect; the library refuses it on a stream already connected.
  if (request.sink_input && pa_stream_set_monitor_stream(handle, *request.sink_input) < 0) {
    return std::unexpected(stream.failure());
  }
  pa_buffer_attr attr{};
  // The value -1 leaves the buffer's maximum length to the server.
  attr.maxlength = static_cast<std::uint32_t>(-1);
  // At 48000 Hz in stereo, 10 ms are 480 frames of 8 bytes, so 3840 bytes.
  attr.fragsize =
      static_cast<std::uint32_t>(pa_usec_to_bytes(pa_usec_t{kFragmentMs} * 1000, &spec));
  // ADJUST_LATENCY lets the server tune the source's latency to the fragment size. DONT_MOVE keeps
  // the stream on the source whose format was chosen, instead of letting the server move it
  // elsewhere.
  const auto flags = static_cast<pa_stream_flags_t>(PA_STREAM_ADJUST_LATENCY | PA_STREAM_DONT_MOVE);
  if (pa_stream_connect_record(handle, request.source.c_str(), &attr, flags) < 0) {
    return std::unexpected(stream.failure());
  }
  const auto deadline = Clock::now() + kReadyTimeout;
  while (pa_stream_get_state(handle) != PA_STREAM_READY) {
    if (!PA_STREAM_IS_GOOD(pa_stream_get_state(handle))) return std::unexpected(stream.failure());
    if (Clock::now() >= deadline) {
      return audio_fail(AudioErrorKind::device, "device did not start in time");
    }
    connection.iterate(kPollStep);
  }
  return stream;
}

AudioResult<PacketRead> PulseRecordStream::read(std::vector<float>& out) {
  pa_stream* handle = stream_.get();
  if (pa_stream_get_state(handle) != PA_STREAM_READY || !connection_->alive()) {
    return std::unexpected(failure());
  }
  const std::size_t readable = pa_stream_readable_size(handle);
  if (readable == static_cast<std::size_t>(-1)) return std::unexpected(failure());
  // Nothing waiting is a success with got_packet false, not an error.
  if (readable == 0) return PacketRead{};
  const void* data = nullptr;
  std::size_t bytes = 0;
  if (pa_stream_peek(handle, &data, &bytes) < 0) return std::unexpected(failure());
  // Nothing was peeked here, so nothing may be dropped either.
  if (bytes == 0) return PacketRead{};
  PacketRead packet{true, 0};
  // Counts single samples across channels, not frames: 3840 bytes give 960.
  const std::size_t count = bytes / sizeof(float);
  if (data == nullptr) {
    // A hole in the stream is audio nobody played: silence of that length.
    out.resize(out.size() + count, 0.0F);
  } else {
    packet.replaced = copy_finite(static_cast<const float*>(data), count, out);
  }
  // Comes after the copy, since the peeked memory is no longer valid once dropped. Without the
  // drop the next peek would return the same packet again.
  if (pa_stream_drop(handle) < 0) return std::unexpected(failure());
  return packet;
}

void PulseRecordStream::ask_report(SteadyTime now) {
  // A second question would replace the pending one and its start time. If the request cannot be
  // issued, the pointer stays null and the next call asks again.
  if (question_) return;
  // Without a callback: the answer lands in the stream's timing info.
  question_.reset(pa_stream_update_timing_info(stream_.get(), nullptr, nullptr));
  asked_at_ = now;
}

std::optional<StreamReport> PulseRecordStream::take_report(SteadyTime now) {
  if (!question_ || pa_operation_get_state(question_.get()) == PA_OPERATION_RUNNING) {
    return std::nullopt;
  }
  const bool answered = pa_operation_get_state(question_.get()) == PA_OPERATION_DONE;
  // Cleared before the answer is judged, so a failed question does not block the next one.
  question_.reset();
  const pa_timing_info* timing = pa_stream_get_timing_info(stream_.get());
  if (!answered || timing == nullptr) return std::nullopt;
  // The server took its reading somewhere between these two times. A negative result from the
  // suspend query is an error and counts as not suspended.
  StreamReport report{asked_at_, now, pa_stream_is_suspended(stream_.get()) > 0, std::nullopt};
  // A corrupt index leaves `written` empty instead of passing on a wrong byte count.
  if (timing->write_index_corrupt == 0) report.written = timing->write_index;
  return report;
}

AudioResult<void> PulseRecordStream::close() {
  pa_stream* handle = stream_.get();
  // A stream that is no longer ready counts as closed. The handle itself is freed later by its
  // deleter.
  if (pa_stream_get_state(handle) == PA_STREAM_READY && pa_stream_disconnect(handle) < 0) {
    return std::unexpected(failure());
  }
  return {};
}

}  // namespace vorn::audio
