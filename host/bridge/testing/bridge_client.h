// A plain client of the bridge for tests and benchmarks: real HTTP and
// WebSocket over loopback, one connection per request.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace vorn::bridge::testing {

struct HttpAnswer {
  unsigned status = 0;
  std::string body;
  std::map<std::string, std::string> headers;  // lower-case names
};

struct HttpRequest {
  std::string method = "POST";
  std::string target;
  std::string body;
  std::map<std::string, std::string> headers;  // sent as given; Host added unless present
};

// A request written but not yet answered, so that a test can put several on
// the wire in a known order before reading any answer.
class SentRequest {
 public:
  SentRequest(std::uint16_t port, const HttpRequest& request);
  ~SentRequest();
  SentRequest(SentRequest&&) noexcept;
  SentRequest& operator=(SentRequest&&) noexcept;
  SentRequest(const SentRequest&) = delete;
  SentRequest& operator=(const SentRequest&) = delete;

  // Reads the answer; status 0 when the server closed without one.
  HttpAnswer answer();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

class BridgeClient {
 public:
  BridgeClient(std::uint16_t port, std::string token) : port_(port), token_(std::move(token)) {}

  // POST /invoke/<command> with the token and a JSON body.
  HttpAnswer invoke(std::string_view command, std::string_view json_args = "{}") const;
  // POST /invoke/<command> as raw bytes with extra headers.
  HttpAnswer invoke_raw(std::string_view command, std::string body,
                        std::map<std::string, std::string> headers) const;
  HttpAnswer send(const HttpRequest& request) const;
  // Writes an invoke now and leaves its answer to be read later.
  SentRequest invoke_later(std::string_view command, std::string_view json_args) const;

  std::uint16_t port() const { return port_; }
  const std::string& token() const { return token_; }

 private:
  std::uint16_t port_;
  std::string token_;
};

struct SocketFrame {
  bool binary = false;
  std::string data;
};

// One window's WebSocket, read synchronously.
class SocketClient {
 public:
  SocketClient(std::uint16_t port, std::string_view token);
  ~SocketClient();
  SocketClient(const SocketClient&) = delete;
  SocketClient& operator=(const SocketClient&) = delete;

  const std::string& socket_id() const { return socket_id_; }
  SocketFrame read();
  // Drops the connection as a closed window does; a read blocked on another
  // thread then fails.
  void shut_down();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
  std::string socket_id_;
};

}  // namespace vorn::bridge::testing
