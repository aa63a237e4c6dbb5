// A real bridge server on loopback for the transport's own tests, served by
// two threads: no page files, and every command takes a JSON body up to the
// usual limit (413 above it) and answers null.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>

#include "bridge/file_capabilities.h"
#include "bridge/server.h"
#include "bridge/socket_hub.h"
#include "bridge/testing/bridge_client.h"

namespace vorn::bridge::testing {

class LoopbackServer {
 public:
  LoopbackServer();
  ~LoopbackServer();
  LoopbackServer(const LoopbackServer&) = delete;
  LoopbackServer& operator=(const LoopbackServer&) = delete;

  std::uint16_t port() const { return server_->port(); }
  const std::string& token() const { return server_->token(); }
  BridgeClient client() const { return {port(), token()}; }
  FileCapabilities& files() { return files_; }

 private:
  boost::asio::io_context io_;
  boost::asio::executor_work_guard<boost::asio::io_context::executor_type> work_;
  std::unique_ptr<AssetSource> assets_;
  std::unique_ptr<InvokeHandler> commands_;
  FileCapabilities files_;
  SocketHub sockets_;
  std::unique_ptr<Server> server_;
  std::vector<std::jthread> threads_;
};

}  // namespace vorn::bridge::testing
