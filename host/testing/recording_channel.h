// A page channel for tests that keeps every message posted to it, so a test
// can read back what a subsystem streamed.
#pragma once

#include <cstdint>
#include <mutex>
#include <span>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/output_channel.h"

namespace vorn::testing {

class RecordingChannel final : public OutputChannel {
 public:
  bool post(const nlohmann::json& message) override {
    const std::scoped_lock lock(mutex_);
    json_.push_back(message);
    return true;
  }
  bool post_binary(std::span<const std::uint8_t> payload) override {
    const std::scoped_lock lock(mutex_);
    binary_.emplace_back(payload.begin(), payload.end());
    return true;
  }
  bool open() const override { return true; }

  // The JSON messages, in posting order.
  std::vector<nlohmann::json> json_messages() const {
    const std::scoped_lock lock(mutex_);
    return json_;
  }
  // The binary payloads, in posting order.
  std::vector<std::string> binary_payloads() const {
    const std::scoped_lock lock(mutex_);
    return binary_;
  }
  bool empty() const {
    const std::scoped_lock lock(mutex_);
    return json_.empty() && binary_.empty();
  }

 private:
  mutable std::mutex mutex_;
  std::vector<nlohmann::json> json_;
  std::vector<std::string> binary_;
};

}  // namespace vorn::testing
