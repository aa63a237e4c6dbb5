// The host's WebSocket client for the page: connections that need request
// headers a browser WebSocket cannot send (provider authentication). Frames
// from the server go to the page on a channel; the page sends and closes by
// connection id.
#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ssl/context.hpp>

#include "bridge/socket_hub.h"
#include "bridge/ws_url.h"
#include "core/error.h"

namespace vorn::bridge {

class ClientConnection {
 public:
  virtual ~ClientConnection() = default;
  virtual void send(bool binary, std::string data) = 0;
  virtual void close(std::uint16_t code, std::string reason) = 0;
  // True once the server closed or the connection failed.
  virtual bool ended() const = 0;
};

class WsClientHub {
 public:
  explicit WsClientHub(boost::asio::io_context& io);

  // Opens a connection and returns its id once the handshake is done. Server
  // frames then arrive on `channel`: text as {"type":"text","data":...},
  // binary as binary channel messages, the end as {"type":"close",...} or
  // {"type":"error",...}. Blocks the calling thread: call it from a worker.
  Result<std::string> connect(std::string_view url, const HeaderList& headers,
                              std::shared_ptr<OutputChannel> channel,
                              std::chrono::seconds timeout = std::chrono::seconds(20));
  Result<void> send(std::string_view id, bool binary, std::string data);
  Result<void> close(std::string_view id, std::uint16_t code, std::string reason);

 private:
  std::shared_ptr<ClientConnection> find(std::string_view id);
  void forget(const std::string& id);

  boost::asio::io_context& io_;
  boost::asio::ssl::context tls_;
  std::mutex mutex_;
  std::map<std::string, std::shared_ptr<ClientConnection>, std::less<>> connections_;
  std::uint64_t opened_ = 0;
};

}  // namespace vorn::bridge
