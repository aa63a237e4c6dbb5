// The bridge's listener on 127.0.0.1: page files, command invokes and the
// page's WebSockets, all behind the request guard.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include <boost/asio/io_context.hpp>

#include "bridge/asset_source.h"
#include "bridge/file_capabilities.h"
#include "bridge/invoke.h"
#include "bridge/socket_hub.h"
#include "bridge/stream_routes.h"
#include "core/error.h"

namespace vorn::bridge {

struct ServerDeps {
  const AssetSource& assets;
  const FileCapabilities& files;
  InvokeHandler& invoke;
  SocketHub& sockets;
  // WebSocket routes of subsystems; none when absent.
  const StreamRoutes* routes = nullptr;
};

class Server {
 public:
  virtual ~Server() = default;
  virtual std::uint16_t port() const = 0;
  virtual const std::string& token() const = 0;
  // Stops accepting; open connections end with the io_context.
  virtual void stop() = 0;

  // "http://127.0.0.1:PORT/" + query + "#t=TOKEN"; query may be empty.
  std::string page_url(std::string_view query = {}) const;
};

// Binds a free loopback port with a fresh token and starts accepting on `io`.
Result<std::unique_ptr<Server>> start_server(boost::asio::io_context& io, ServerDeps deps);

}  // namespace vorn::bridge
