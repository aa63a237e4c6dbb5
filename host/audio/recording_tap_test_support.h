// Helpers at the edges of the recording tap: a wait for the page's messages,
// numbered frames to find again in a file, a gate that holds the recorder
// thread inside a real sink, and a lowered file-size limit that makes real
// writes fail.
#pragma once

#include <sys/resource.h>

#include <chrono>
#include <condition_variable>
#include <csignal>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "audio/recorder_test_support.h"
#include "audio/recording_file.h"
#include "audio/wav_sink.h"
#include "testing/recording_channel.h"

namespace vorn::audio::testing {

inline constexpr auto kPatience = std::chrono::seconds(30);

// Waits until the page has been sent `count` channel messages.
inline bool wait_for_messages(const vorn::testing::RecordingChannel& page, std::size_t count) {
  const auto deadline = std::chrono::steady_clock::now() + kPatience;
  while (page.json_messages().size() < count) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

// Frame `index` holds index + 1 in every sample, so each one can be found
// again in the file.
inline Frame numbered(int index) {
  Frame frame{};
  frame.fill(static_cast<std::int16_t>(index + 1));
  return frame;
}

// The samples of a finished WAV recording, one value per frame where the
// frame is uniform, -1 where it is not.
inline std::vector<int> frame_values(const std::filesystem::path& wav) {
  const std::string file = file_bytes(wav);
  std::vector<int> values;
  for (std::size_t at = kWavHeaderBytes; at + 640 <= file.size(); at += 640) {
    const auto first = static_cast<std::int16_t>(le_at(file, at, 2));
    bool uniform = true;
    for (std::size_t i = 2; i < 640; i += 2) {
      uniform = uniform && static_cast<std::int16_t>(le_at(file, at + i, 2)) == first;
    }
    values.push_back(uniform ? first : -1);
  }
  EXPECT_EQ((file.size() - kWavHeaderBytes) % 640, 0U);
  return values;
}

// Holds the recorder thread inside its sink so a test can fill the queue.
class Gate {
 public:
  void pass() {
    std::unique_lock lock(mutex_);
    ++entered_;
    changed_.notify_all();
    changed_.wait(lock, [&] { return open_; });
  }
  void open() {
    const std::scoped_lock lock(mutex_);
    open_ = true;
    changed_.notify_all();
  }
  bool wait_entered(int count) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, kPatience, [&] { return entered_ >= count; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  int entered_ = 0;
  bool open_ = false;
};

// A real WAV sink whose writes wait at the gate.
class GatedSink final : public RecordingSink {
 public:
  GatedSink(std::unique_ptr<RecordingSink> inner, std::shared_ptr<Gate> gate)
      : inner_(std::move(inner)), gate_(std::move(gate)) {}
  Result<void> write(std::span<const std::int16_t> samples) override {
    gate_->pass();
    return inner_->write(samples);
  }
  Result<void> finish() override { return inner_->finish(); }

 private:
  std::unique_ptr<RecordingSink> inner_;
  std::shared_ptr<Gate> gate_;
};

inline std::unique_ptr<RecordingSink> gated_wav(const std::filesystem::path& path,
                                                std::shared_ptr<Gate> gate) {
  auto fd = testing::new_file(path);
  if (!fd) return nullptr;
  auto sink = WavSink::open(std::move(*fd));
  if (!sink) return nullptr;
  return std::make_unique<GatedSink>(std::move(*sink), std::move(gate));
}

// Lowers the largest file this process may write, so that a recording meets
// a real write error ("file too large") part-way.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    ::getrlimit(RLIMIT_FSIZE, &old_);
    old_handler_ = std::signal(SIGXFSZ, SIG_IGN);
    rlimit lowered = old_;
    lowered.rlim_cur = bytes;
    ::setrlimit(RLIMIT_FSIZE, &lowered);
  }
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;
  ~FileSizeLimit() {
    ::setrlimit(RLIMIT_FSIZE, &old_);
    std::signal(SIGXFSZ, old_handler_);
  }

 private:
  rlimit old_{};
  void (*old_handler_)(int) = nullptr;
};

}  // namespace vorn::audio::testing
