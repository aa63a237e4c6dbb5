// The PulseAudio capture backend: one capture thread at a time, started and
// stopped from command threads.
#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <optional>
#include <thread>

#include "audio/capture_backend.h"
#include "audio/pulse_capture_thread.h"
#include "audio/pulse_device.h"
#include "core/signal_stack.h"

namespace vorn::audio {

namespace {

constexpr auto kStartTimeout = std::chrono::seconds(5);

// Both flags are shared with the capture thread: stop asks it to end, and finished goes up as its
// last step, so start can tell a live capture from one that is over without joining it.
struct CaptureHandle {
  std::thread thread;
  std::shared_ptr<std::atomic<bool>> stop;
  std::shared_ptr<std::atomic<bool>> finished;
};

class PulseCapture final : public CaptureBackend {
 public:
  // Joins first, because destroying a std::thread that is still joinable terminates the process.
  ~PulseCapture() override { stop(); }

  CaptureCapabilities capabilities() const override {
    // PulseAudio has no unprocessed-microphone mode to ask for.
    return {.system_loopback = true, .process_loopback = true, .raw_mic_mode = false};
  }

  AudioResult<std::vector<DeviceEntry>> list_devices(SourceKind kind) override {
    return list_pulse_devices(kind);
  }

  AudioResult<std::vector<ProgramEntry>> list_programs() override { return list_pulse_programs(); }

  AudioResult<void> start(CaptureSource source, std::optional<std::string> device_id,
                          std::shared_ptr<FrameSink> frames, ErrorSink errors) override {
    if (handle_) {
      // Only a capture with neither flag up refuses a new start. One that has ended, or was told
      // to end after a timed-out start, is joined below and replaced.
      if (!handle_->finished->load() && !handle_->stop->load()) {
        return audio_fail(AudioErrorKind::already_running);
      }
      stop();
    }
    auto stop_flag = std::make_shared<std::atomic<bool>>(false);
    auto finished = std::make_shared<std::atomic<bool>>(false);
    std::promise<AudioResult<void>> started;
    // The future has to be taken before the promise moves into the thread's lambda.
    auto result = started.get_future();
    CaptureRequest request{source, std::move(device_id), std::move(frames), std::move(errors),
                           stop_flag};
    // The lambda is mutable because it moves its captured request and promise onward.
    std::thread thread(
        [request = std::move(request), started = std::move(started), finished]() mutable {
          use_signal_stack();
          run_pulse_capture(std::move(request), std::move(started));
          finished->store(true);
        });
    // Stored before the wait, so a start that times out still leaves an owned thread that a later
    // stop can join.
    handle_ = CaptureHandle{std::move(thread), stop_flag, finished};

    if (result.wait_for(kStartTimeout) != std::future_status::ready) {
      // The thread ends on its own once it sees the flag; the next start joins it.
      stop_flag->store(true);
      return audio_fail(AudioErrorKind::backend, "capture thread did not start in time");
    }
    auto outcome = result.get();
    // A refused start joins its thread at once and leaves no handle behind.
    if (!outcome) stop();
    return outcome;
  }

  void stop() override {
    if (!handle_) return;
    // The flag goes up before the join, which would otherwise wait on a capture nobody told to
    // end. Without a handle, stop does nothing.
    handle_->stop->store(true);
    if (handle_->thread.joinable()) handle_->thread.join();
    handle_.reset();
  }

 private:
  std::optional<CaptureHandle> handle_;
};

}  // namespace

std::unique_ptr<CaptureBackend> make_capture_backend() { return std::make_unique<PulseCapture>(); }

}  // namespace vorn::audio
