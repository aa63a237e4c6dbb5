// Kills a real recording process with SIGKILL and checks that both of its
// files still decode, holding all but at most the last second of the audio
// it was given.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <iostream>
#include <string>
#include <thread>

#include "audio/recorder_test_support.h"
#include "audio/testing/audio_tools.h"
#include "store/lecture_audio_files.h"
#include "store/lecture_test_support.h"
#include "testing/ready_child.h"

namespace vorn::audio {
namespace {
namespace fs = std::filesystem;
using vorn::testing::TestVault;

// Each format gets a lecture directory of its own, so the listing check at the end can expect
// exactly one part in each.
constexpr std::string_view kOpusDir = "Algebra/opus";
constexpr std::string_view kWavDir = "Algebra/wav";

TEST(RecorderCrashSafety, AKilledRecordingStillPlays) {
  TestVault vault;
  vault.lecture(kOpusDir);
  vault.lecture(kWavDir);
  const testing::LogCapture logs;
  vorn::testing::ReadyChild child({VORN_RECORDER_CHILD,
                                   (vault.root() / kOpusDir / "audio.opus").string(),
                                   (vault.root() / kWavDir / "audio.wav").string()});
  ASSERT_TRUE(child.wait_ready()) << "the recorder did not start";
  // The clock starts after the child's ready byte, which it writes once both recordings run and
  // before it hands over the first frame, so process start-up is not counted as audio.
  const auto started = std::chrono::steady_clock::now();
  std::this_thread::sleep_for(std::chrono::milliseconds(3500));
  // The child would run for 3000 frames of 20 ms, a full minute, so it is still recording here.
  // SIGKILL cannot be caught: neither stop() nor a destructor gets to finish the files.
  const int status = child.kill_and_reap();
  const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - started;
  // A child that exited by itself might have finished its files normally, and decoding those would
  // prove nothing about a crash.
  ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "status " << status;

  for (const auto& file : {fs::path(kOpusDir) / "audio.opus", fs::path(kWavDir) / "audio.wav"}) {
    const auto decoded = testing::ffmpeg_decode(vault.root() / file);
    EXPECT_EQ(decoded.exit_status, 0) << file;
    EXPECT_EQ(decoded.errors, "") << file;
    const double seconds = static_cast<double>(decoded.samples()) / kFrameRate;
    // After 3.5 s, for example, at least 2.5 s must decode.
    EXPECT_GE(seconds, elapsed.count() - 1.0) << file;
    std::cout << file.string() << ": " << seconds << " s of " << elapsed.count()
              << " s decode after the kill\n";
  }
  // The listing sees both as playable parts.
  for (const auto dir : {kOpusDir, kWavDir}) {
    const auto parts = lecture_audio_files(vault.vault(), dir);
    ASSERT_TRUE(parts.has_value());
    EXPECT_EQ(parts->size(), 1U) << dir;
  }
}

}  // namespace
}  // namespace vorn::audio
