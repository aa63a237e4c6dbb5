// The bounded queue between the capture thread and the recorder thread: the
// capture side only ever tries (a full queue costs the recorder a frame, never
// the live stream), the recorder side blocks until a message or the end.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

namespace vorn::audio {

// 15 s of 20 ms frames: enough to ride out a long disk stall.
inline constexpr std::size_t kRecorderQueueCapacity = 750;

struct RecorderMessage {
  std::vector<std::int16_t> samples;
  // Samples lost just before these, to be written as silence.
  std::uint64_t dropped = 0;
};

enum class PushOutcome { ok, full, receiver_gone };

namespace detail {

class RecorderQueueState {
 public:
  explicit RecorderQueueState(std::size_t capacity) : capacity_(capacity) {}

  PushOutcome try_push(RecorderMessage& message) {
    const std::scoped_lock lock(mutex_);
    if (receiver_gone_) return PushOutcome::receiver_gone;
    if (messages_.size() >= capacity_) return PushOutcome::full;
    messages_.push_back(std::move(message));
    readable_.notify_one();
    return PushOutcome::ok;
  }

  PushOutcome push(RecorderMessage& message) {
    std::unique_lock lock(mutex_);
    writable_.wait(lock, [&] { return receiver_gone_ || messages_.size() < capacity_; });
    if (receiver_gone_) return PushOutcome::receiver_gone;
    messages_.push_back(std::move(message));
    readable_.notify_one();
    return PushOutcome::ok;
  }

  std::optional<RecorderMessage> pop() {
    std::unique_lock lock(mutex_);
    readable_.wait(lock, [&] { return closed_ || !messages_.empty(); });
    if (messages_.empty()) return std::nullopt;
    RecorderMessage message = std::move(messages_.front());
    messages_.pop_front();
    writable_.notify_one();
    return message;
  }

  void close() {
    const std::scoped_lock lock(mutex_);
    closed_ = true;
    readable_.notify_all();
  }

  void leave() {
    const std::scoped_lock lock(mutex_);
    receiver_gone_ = true;
    messages_.clear();
    writable_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable readable_;
  std::condition_variable writable_;
  std::deque<RecorderMessage> messages_;
  std::size_t capacity_;
  bool closed_ = false;
  bool receiver_gone_ = false;
};

}  // namespace detail

// The sending end; releasing it closes the queue.
class RecorderSender {
 public:
  explicit RecorderSender(std::shared_ptr<detail::RecorderQueueState> state)
      : state_(std::move(state)) {}
  RecorderSender(RecorderSender&&) noexcept = default;
  RecorderSender& operator=(RecorderSender&& other) noexcept {
    if (this != &other) {
      close();
      state_ = std::move(other.state_);
    }
    return *this;
  }
  RecorderSender(const RecorderSender&) = delete;
  RecorderSender& operator=(const RecorderSender&) = delete;
  ~RecorderSender() { close(); }

  // Never waits. `message` is taken only when the outcome is ok. After
  // close() nothing can arrive any more: receiver_gone.
  PushOutcome try_push(RecorderMessage& message) {
    return state_ ? state_->try_push(message) : PushOutcome::receiver_gone;
  }
  // Waits for room, or until the receiver is gone.
  PushOutcome push(RecorderMessage message) {
    return state_ ? state_->push(message) : PushOutcome::receiver_gone;
  }
  // The receiver drains what is queued and then sees the end.
  void close() {
    if (state_) state_->close();
    state_.reset();
  }

 private:
  std::shared_ptr<detail::RecorderQueueState> state_;
};

// The receiving end; releasing it tells the sender nobody listens any more.
class RecorderReceiver {
 public:
  explicit RecorderReceiver(std::shared_ptr<detail::RecorderQueueState> state)
      : state_(std::move(state)) {}
  RecorderReceiver(RecorderReceiver&&) noexcept = default;
  RecorderReceiver& operator=(RecorderReceiver&& other) noexcept {
    if (this != &other) {
      leave();
      state_ = std::move(other.state_);
    }
    return *this;
  }
  RecorderReceiver(const RecorderReceiver&) = delete;
  RecorderReceiver& operator=(const RecorderReceiver&) = delete;
  ~RecorderReceiver() { leave(); }

  // Blocks for the next message; nullopt once the queue is closed and empty.
  std::optional<RecorderMessage> pop() { return state_->pop(); }

 private:
  void leave() {
    if (state_) state_->leave();
    state_.reset();
  }

  std::shared_ptr<detail::RecorderQueueState> state_;
};

inline std::pair<RecorderSender, RecorderReceiver> make_recorder_queue(
    std::size_t capacity = kRecorderQueueCapacity) {
  auto state = std::make_shared<detail::RecorderQueueState>(capacity);
  return {RecorderSender(state), RecorderReceiver(state)};
}

}  // namespace vorn::audio
