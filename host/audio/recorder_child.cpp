// Test-only recorder for the crash-safety test: records a tone at real-time
// pace into an Opus and a WAV recording until the test kills it.
// Usage: vorn_recorder_child <vault> <opus lecture dir> <wav lecture dir>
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

bool start(vorn::audio::RecordingTap& tap, const char* vault, const char* dir,
           std::string_view format) {
  const auto started = tap.start(vault, dir, format, nullptr);
  if (!started) std::fprintf(stderr, "start %s failed: %s\n", dir, started.error().text().c_str());
  return started.has_value();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: %s <vault> <opus dir> <wav dir>\n", argv[0]);
    return 2;
  }
  ::prctl(PR_SET_PDEATHSIG, SIGKILL);
  vorn::audio::RecordingTap opus;
  vorn::audio::RecordingTap wav;
  if (!start(opus, argv[1], argv[2], "opus") || !start(wav, argv[1], argv[3], "wav")) return 1;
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
