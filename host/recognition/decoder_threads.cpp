/*
 * Runs each body on its own jthread and keeps it with a shared flag that tells start() which
 * threads can be joined without a real wait.
 */
#include "recognition/decoder_threads.h"

#include <pthread.h>

#include <atomic>
#include <utility>

namespace vorn::recognition {

DecoderThreads::~DecoderThreads() {
  std::list<Running> threads;
  {
    std::lock_guard lock(mutex_);
    threads.swap(threads_);
  }
  // All are asked to stop before clear() joins the first, so they wind down side by side, not in
  // turn.
  for (auto& running : threads) running.thread.request_stop();
  threads.clear();
}

void DecoderThreads::start(std::function<void(std::stop_token)> body) {
  std::lock_guard lock(mutex_);
  std::erase_if(threads_, [](const Running& running) { return running.finished->load(); });
  auto finished = std::make_shared<std::atomic<bool>>(false);
  threads_.push_back(
      {finished, std::jthread([body = std::move(body), finished](std::stop_token stop) {
         pthread_setname_np(pthread_self(), "vorn-asr-decode");
         body(std::move(stop));
         finished->store(true);
       })});
}

}  // namespace vorn::recognition
