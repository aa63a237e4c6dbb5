/*
 * Runs one capture on its own thread: it opens the device, answers the starter through a promise,
 * then moves packets through the device's pipeline to the frame sink until a stop, a failure or a
 * new default output. Loopback gaps are filled with silence as the device's timeline allows. A
 * capture that follows the default output drains and closes the old device, then opens the new
 * one. The request's stop flag is shared with the outside and also set here when a capture ends by
 * itself.
 */
#include "audio/pulse_capture_thread.h"

#include <pthread.h>

#include <chrono>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "audio/pulse_device.h"
#include "core/log.h"

namespace vorn::audio {

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr std::string_view kThreadName = "vorn-audio-capture";
constexpr auto kWatchInterval = 1s;
// Loopback waits one frame so silence is filled in frame-sized steps;
// microphones always deliver packets.
constexpr auto kLoopbackWait = 20ms;
constexpr auto kMicrophoneWait = 100ms;
// Shorter waits for loopback audio are the ordinary jitter of a busy machine.
constexpr auto kLateWorthLogging = 100ms;
// With 500 ms between attempts, a missing output is given roughly ten seconds to come back.
constexpr int kReopenAttempts = 20;
constexpr auto kReopenWait = 500ms;
// Sleeping in small steps lets a stop request be noticed within about 50 ms.
constexpr auto kReopenStep = 50ms;

enum class LoopEnd { stop_requested, default_changed, failed };

struct LoopOutcome {
  LoopEnd end;
  AudioError error{AudioErrorKind::device, {}};  // when failed
};

// Serves every device the thread opens in turn, so the packet buffer is reused. It refers to the
// request, which must outlive it.
class CaptureRun {
 public:
  explicit CaptureRun(CaptureRequest& request)
      : request_(request),
        to_sink_([sink = request.frames](FrameView frame) { sink->on_frame(frame); }) {}

  LoopOutcome capture(OpenedDevice& device) {
    while (!stopping()) {
      bool read_any = false;
      // Takes everything that is waiting before deciding on silence, and checks for a stop at each
      // packet so that a backlog cannot delay it.
      while (!stopping()) {
        auto read = read_packet(device);
        if (!read) return {LoopEnd::failed, std::move(read).error()};
        if (!*read) break;
        read_any = true;
      }
      if (device.timeline.has_value()) {
        if (auto kept = keep_timeline(device, *device.timeline, read_any); !kept) {
          return {LoopEnd::failed, std::move(kept).error()};
        }
      }
      if (default_output_changed(device)) return {LoopEnd::default_changed};
      device.connection->iterate(device.timeline ? kLoopbackWait : kMicrophoneWait);
    }
    return {LoopEnd::stop_requested};
  }

  // The device is closed when this returns, before any other opens.
  LoopOutcome capture_until_end(OpenedDevice device) {
    // Finishing runs for each way the loop can end, a failure included, so audio already received
    // still reaches the sink.
    LoopOutcome outcome = capture(device);
    finish(device);
    return outcome;
  }

  // Whatever the device still holds goes through, then the partial frame.
  void finish(OpenedDevice& device) {
    // Reading comes before closing, and the flush comes last because the pipeline refuses packets
    // after it. A read error only ends the draining, as the outcome is already settled.
    while (true) {
      auto read = read_packet(device);
      if (!read || !*read) break;
    }
    if (auto closed = device.stream.close(); !closed) {
      log_warn("audio.stop_cleanup_failed " + closed.error().text());
    }
    (void)device.pipeline.flush(to_sink_);
  }

  bool stopping() const { return request_.stop->load(); }

 private:
  // False means that no packet is waiting; errors from the device and from the pipeline both come
  // back as failures.
  AudioResult<bool> read_packet(OpenedDevice& device) {
    packet_.clear();
    auto read = device.stream.read(packet_);
    if (!read) return std::unexpected(read.error());
    if (!read->got_packet) return false;
    // Logged once per opened device, or a faulty one could fill the log with every packet.
    if (read->replaced > 0 && !device.non_finite_reported) {
      log_warn("audio.non_finite_samples replaced=" + std::to_string(read->replaced));
      device.non_finite_reported = true;
    }
    if (auto pushed = device.pipeline.push(packet_, to_sink_); !pushed) {
      return std::unexpected(pushed.error());
    }
    return true;
  }

  // Loopback: silence for the time the server vouches was empty, never for
  // time whose audio is only late.
  AudioResult<void> keep_timeline(OpenedDevice& device, LoopbackTimeline& timeline, bool read_any) {
    const auto now = Clock::now();
    if (read_any) {
      if (const auto waited = timeline.on_audio(now); waited >= kLateWorthLogging) {
        const auto waited_ms = std::chrono::duration_cast<std::chrono::milliseconds>(waited);
        log_info("audio.late_delivery waited_ms=" + std::to_string(waited_ms.count()));
      }
      return {};
    }
    // A finished report is taken in before another is requested, so the decision on silence uses
    // the newest answer.
    if (auto report = device.stream.take_report(now)) timeline.on_report(*report);
    if (timeline.wants_report(now)) device.stream.ask_report(now);
    const std::uint64_t frames = timeline.silence_due(device.rate);
    if (frames == 0) return {};
    // Silence is made in the device's own format and takes the same path as real audio: 960 frames
    // of stereo become 1,920 zeros.
    packet_.assign(frames * device.channels, 0.0F);
    return device.pipeline.push(packet_, to_sink_);
  }

  static bool default_output_changed(OpenedDevice& device) {
    if (!device.watched_sink) return false;
    const auto now = Clock::now();
    if (now - device.last_check < kWatchInterval) return false;
    // Set before the query, so a failed check also waits a full second before the next.
    device.last_check = now;
    // A failed check is no evidence of a change.
    auto current = default_sink_name(*device.connection);
    return current && *current != *device.watched_sink;
  }

  CaptureRequest& request_;
  FrameCallback to_sink_;
  std::vector<float> packet_;
};

void wait_before_retry(const CaptureRequest& request) {
  for (auto waited = 0ms; waited < kReopenWait && !request.stop->load(); waited += kReopenStep) {
    std::this_thread::sleep_for(kReopenStep);
  }
}

std::optional<OpenedDevice> reopen_default_output(CaptureRequest& request) {
  for (int attempt = 0; attempt < kReopenAttempts && !request.stop->load(); ++attempt) {
    auto device = open_pulse_device({SourceKind::system}, std::nullopt, true);
    if (device) return std::move(*device);
    log_info("audio.reopen_failed " + device.error().text());
    wait_before_retry(request);
  }
  // Reached after the last attempt or after a stop; the callee tells these apart and reports an
  // error only for the first.
  end_without_output(request);
  return std::nullopt;
}

}  // namespace

void end_with_capture_error(const CaptureRequest& request, const AudioError& error) {
  // Set before the callback runs, so whoever receives the error finds the capture already marked
  // as ended.
  request.stop->store(true);
  request.errors(error);
}

void end_without_output(const CaptureRequest& request) {
  // The exchange returns the old value, so a capture that was already stopped ends without an
  // error.
  if (!request.stop->exchange(true)) {
    request.errors(AudioError{AudioErrorKind::device, "no output device available"});
  }
}

void run_pulse_capture(CaptureRequest request, std::promise<AudioResult<void>> started) {
  // Linux keeps 15 bytes of a thread's name: "vorn-audio-capture" shows cut.
  pthread_setname_np(pthread_self(), std::string(kThreadName).substr(0, 15).c_str());
  const bool follow_default = request.source.kind == SourceKind::system && !request.device_id;
  auto opened = open_pulse_device(request.source, request.device_id, follow_default);
  if (!opened) {
    // A device that fails to open is reported through the promise alone, not through the error
    // callback.
    started.set_value(std::unexpected(opened.error()));
    return;
  }
  started.set_value({});

  CaptureRun run(request);
  LoopOutcome outcome = run.capture_until_end(std::move(*opened));
  while (true) {
    switch (outcome.end) {
      case LoopEnd::stop_requested:
        return;
      case LoopEnd::default_changed:
        log_info("audio.default_device_changed");
        break;
      case LoopEnd::failed:
        // Only a capture that follows the default output may recover; a chosen device, a
        // microphone or a program ends with the error.
        if (!follow_default || run.stopping()) {
          end_with_capture_error(request, outcome.error);
          return;
        }
        log_warn("audio.loopback_reopen " + outcome.error.text());
        break;
    }
    auto reopened = reopen_default_output(request);
    if (!reopened) return;
    outcome = run.capture_until_end(std::move(*reopened));
  }
}

}  // namespace vorn::audio
