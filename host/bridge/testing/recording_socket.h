// A page socket for tests that keeps every frame it is given, so a test can
// read back what a channel posted.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "bridge/socket_hub.h"

namespace vorn::bridge::testing {

class RecordingSocket : public SocketConnection {
 public:
  bool send_text(std::string text) override { return record(false, std::move(text)); }
  bool send_binary(std::string bytes) override { return record(true, std::move(bytes)); }
  bool open() const override { return true; }

  // (binary, data) in the order they were sent.
  std::vector<std::pair<bool, std::string>> frames() const {
    const std::scoped_lock lock(mutex_);
    return frames_;
  }

  // The frames once at least `count` arrived, or what came within 5 s.
  std::vector<std::pair<bool, std::string>> wait_for(std::size_t count) const {
    std::unique_lock lock(mutex_);
    arrived_.wait_for(lock, std::chrono::seconds(5), [&] { return frames_.size() >= count; });
    return frames_;
  }

  // The `message` members of the JSON channel frames, in order.
  std::vector<nlohmann::json> json_messages() const {
    std::vector<nlohmann::json> messages;
    for (const auto& [binary, data] : frames()) {
      if (!binary) messages.push_back(nlohmann::json::parse(data).at("message"));
    }
    return messages;
  }

  // The payloads of the binary channel frames, without their 8-byte header.
  std::vector<std::string> binary_payloads() const {
    std::vector<std::string> payloads;
    for (const auto& [binary, data] : frames()) {
      if (binary) payloads.push_back(data.substr(8));
    }
    return payloads;
  }

 private:
  bool record(bool binary, std::string data) {
    {
      const std::scoped_lock lock(mutex_);
      frames_.emplace_back(binary, std::move(data));
    }
    arrived_.notify_all();
    return true;
  }

  mutable std::mutex mutex_;
  mutable std::condition_variable arrived_;
  std::vector<std::pair<bool, std::string>> frames_;
};

// A channel over its own recording socket.
struct RecordedChannel {
  std::shared_ptr<RecordingSocket> socket = std::make_shared<RecordingSocket>();
  std::shared_ptr<Channel> channel = std::make_shared<Channel>(socket, 1);
};

}  // namespace vorn::bridge::testing
