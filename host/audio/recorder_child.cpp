// Test-only recorder for the crash-safety test: records a tone at real-time
// pace into an Opus and a WAV recording until the test kills it.
// Usage: vorn_recorder_child <opus file> <wav file>
// It writes one byte to standard output once both recordings have started.
#include <sys/prctl.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <thread>

#include "audio/recorder_test_support.h"
#include "audio/recording_tap.h"

namespace {

// A child orphaned by a crashed test must not record on: one minute at most.
constexpr std::uint64_t kMaxFrames = 3000;

bool start(vorn::audio::RecordingTap& tap, const char* path, vorn::audio::RecordingFormat format) {
  const auto started = tap.start(
      format, [path] { return vorn::audio::testing::new_file(path); }, nullptr);
  if (!started) std::fprintf(stderr, "start %s failed: %s\n", path, started.error().text().c_str());
  return started.has_value();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s <opus file> <wav file>\n", argv[0]);
    return 2;
  }
  ::prctl(PR_SET_PDEATHSIG, SIGKILL);
  vorn::audio::RecordingTap opus;
  vorn::audio::RecordingTap wav;
  if (!start(opus, argv[1], vorn::audio::RecordingFormat::opus) ||
      !start(wav, argv[2], vorn::audio::RecordingFormat::wav)) {
    return 1;
  }
  if (::write(STDOUT_FILENO, "r", 1) != 1) return 1;
  // Paced against absolute deadlines, as a capture device delivers: a late
  // wake-up is made up by the frames that follow.
  auto next = std::chrono::steady_clock::now();
  for (std::uint64_t frame = 0; frame < kMaxFrames; ++frame) {
    const vorn::audio::Frame tone = vorn::audio::testing::tone_frame(frame);
    opus.hand_off(tone);
    wav.hand_off(tone);
    next += std::chrono::milliseconds(vorn::audio::kFrameMs);
    std::this_thread::sleep_until(next);
  }
  return opus.stop() && wav.stop() ? 0 : 1;
}
