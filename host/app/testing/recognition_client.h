// A client of the built-in recogniser's route for tests and benchmarks:
// a real WebSocket over loopback, read synchronously.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace vorn::testing {

struct RouteHandshake {
  std::string host;                   // empty: 127.0.0.1:<port>
  std::optional<std::string> origin;  // sent when set
  std::optional<std::string> token;   // offered as the subprotocol when set
};

class RecognitionClient {
 public:
  // Opens the route; throws when the host refuses.
  RecognitionClient(std::uint16_t port, const RouteHandshake& handshake);
  ~RecognitionClient();
  RecognitionClient(const RecognitionClient&) = delete;
  RecognitionClient& operator=(const RecognitionClient&) = delete;

  void send_text(const std::string& text);
  void send_pcm(std::span<const std::int16_t> samples);
  void send_bytes(const std::string& bytes);
  // The next message; nullopt once the host closed the connection.
  std::optional<nlohmann::json> read();
  // The close code the host sent, once read() returned nullopt.
  std::optional<std::uint16_t> close_code() const;
  // Drops the connection without a close handshake.
  void drop();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// The HTTP status of a refused handshake, or 101 when it was accepted.
unsigned route_handshake_status(std::uint16_t port, const RouteHandshake& handshake);

}  // namespace vorn::testing
