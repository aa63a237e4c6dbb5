// Kills a real recording process with SIGKILL and checks that both of its
// files still decode, holding all but at most the last second of the audio
// it was given.
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <iostream>
#include <string>
#include <thread>

#include "audio/recorder_test_support.h"
#include "store/lecture_audio_files.h"
#include "store/lecture_test_support.h"

namespace vorn::audio {
namespace {
namespace fs = std::filesystem;
using vorn::testing::TestVault;

constexpr std::string_view kOpusDir = "Algebra/opus";
constexpr std::string_view kWavDir = "Algebra/wav";

class Child {
 public:
  explicit Child(const std::string& vault) {
    int fds[2];
    if (::pipe(fds) != 0) return;
    ready_ = fds[0];
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    std::string program = VORN_RECORDER_CHILD;
    std::string vault_arg = vault;
    std::string opus_dir(kOpusDir);
    std::string wav_dir(kWavDir);
    char* argv[] = {program.data(), vault_arg.data(), opus_dir.data(), wav_dir.data(), nullptr};
    if (::posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv, environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[1]);
  }
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;
  ~Child() {
    if (pid_ > 0) kill_and_reap();
    if (ready_ >= 0) ::close(ready_);
  }

  bool wait_ready() const {
    pollfd ready{ready_, POLLIN, 0};
    char byte = 0;
    return pid_ > 0 && ::poll(&ready, 1, 20'000) == 1 && ::read(ready_, &byte, 1) == 1;
  }

  int kill_and_reap() {
    ::kill(pid_, SIGKILL);
    int status = 0;
    ::waitpid(pid_, &status, 0);
    pid_ = -1;
    return status;
  }

 private:
  pid_t pid_ = -1;
  int ready_ = -1;
};

TEST(RecorderCrashSafety, AKilledRecordingStillPlays) {
  TestVault vault;
  vault.lecture(kOpusDir);
  vault.lecture(kWavDir);
  const testing::LogCapture logs;
  Child child(vault.vault());
  ASSERT_TRUE(child.wait_ready()) << "the recorder did not start";
  const auto started = std::chrono::steady_clock::now();
  std::this_thread::sleep_for(std::chrono::milliseconds(3500));
  const int status = child.kill_and_reap();
  const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - started;
  ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "status " << status;

  for (const auto& file : {fs::path(kOpusDir) / "audio.opus", fs::path(kWavDir) / "audio.wav"}) {
    const auto decoded = testing::ffmpeg_decode(vault.root() / file);
    EXPECT_EQ(decoded.exit_status, 0) << file;
    EXPECT_EQ(decoded.errors, "") << file;
    const double seconds = static_cast<double>(decoded.samples()) / kFrameRate;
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
