// The decoder threads of all connections. A thread outlives its connection
// for as long as its current step takes (ending an utterance or loading the
// model takes up to seconds), so the network threads never wait for one;
// the host waits for all of them once, when it shuts down.
#pragma once

#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <stop_token>
#include <thread>

namespace vorn::recognition {

class DecoderThreads {
 public:
  DecoderThreads() = default;
  // Asks every thread to stop and waits for them.
  ~DecoderThreads();
  DecoderThreads(const DecoderThreads&) = delete;
  DecoderThreads& operator=(const DecoderThreads&) = delete;

  // Starts `body` on a thread named "vorn-asr-decode"; threads that have
  // finished are joined here first.
  void start(std::function<void(std::stop_token)> body);

 private:
  struct Running {
    std::shared_ptr<std::atomic<bool>> finished;
    std::jthread thread;
  };

  std::mutex mutex_;
  std::list<Running> threads_;
};

}  // namespace vorn::recognition
