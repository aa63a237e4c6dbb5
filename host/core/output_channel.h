// An ordered one-way stream of messages to the page (a host channel). The
// bridge implements it over the page's socket; subsystems that stream
// (capture frames, levels, speech, errors, progress) post through it without
// knowing the transport.
#pragma once

#include <cstdint>
#include <span>

#include <nlohmann/json.hpp>

namespace vorn {

class OutputChannel {
 public:
  virtual ~OutputChannel() = default;
  // Queues one message behind those posted before it and returns at once;
  // false when the page is gone. Posting takes a short lock shared with other
  // posters of the same page socket, but never waits for the page to read.
  virtual bool post(const nlohmann::json& message) = 0;
  virtual bool post_binary(std::span<const std::uint8_t> payload) = 0;
  // False once the page is gone (its window closed or reloaded).
  virtual bool open() const = 0;
};

}  // namespace vorn
