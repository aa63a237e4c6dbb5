/*
 * Listens on a system-chosen loopback port and starts an HttpSession for each accepted connection.
 * The port is known only after binding, so the acceptor comes first and the guard is built from
 * its port and the new token. Sessions refer to the server's guard and the accept handlers to the
 * server itself, so it must outlive both.
 */
#include "bridge/server.h"

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/strand.hpp>

#include "bridge/http_session.h"
#include "bridge/request_guard.h"
#include "bridge/token.h"
#include "core/log.h"

namespace vorn::bridge {

namespace net = boost::asio;
using tcp = net::ip::tcp;

std::string Server::page_url(std::string_view query) const {
  std::string url = "http://127.0.0.1:" + std::to_string(port()) + "/";
  url += query;
  // Browsers do not send the fragment with a request, so the token stays out of the request line.
  url += "#t=";
  url += token();
  return url;
}

namespace {

class BeastServer : public Server {
 public:
  BeastServer(net::io_context& io, tcp::acceptor acceptor, RequestGuard guard, ServerDeps deps)
      : io_(io), acceptor_(std::move(acceptor)), guard_(std::move(guard)), deps_(deps) {}

  std::uint16_t port() const override { return guard_.port(); }
  const std::string& token() const override { return guard_.token(); }

  void stop() override {
    // The acceptor is not thread-safe, so closing is posted to its strand, where the accept
    // handler also runs.
    net::post(acceptor_.get_executor(), [this] {
      boost::system::error_code ignored;
      acceptor_.close(ignored);
    });
  }

  void accept_next() {
    acceptor_.async_accept(
        net::make_strand(io_), [this](boost::system::error_code ec, tcp::socket socket) {
          // The second test catches an accept that had already succeeded when stop() closed the
          // acceptor. Other errors cost one connection and the loop goes on.
          if (ec == net::error::operation_aborted || !acceptor_.is_open()) return;
          if (!ec) std::make_shared<HttpSession>(std::move(socket), guard_, deps_)->start();
          accept_next();
        });
  }

 private:
  net::io_context& io_;
  tcp::acceptor acceptor_;
  RequestGuard guard_;
  ServerDeps deps_;
};

Result<tcp::acceptor> bind_loopback(net::io_context& io) {
  boost::system::error_code ec;
  tcp::acceptor acceptor(net::make_strand(io));
  const tcp::endpoint endpoint(net::ip::make_address_v4("127.0.0.1"), 0);
  acceptor.open(endpoint.protocol(), ec);
  // Each step runs only if the one before succeeded, so `ec` keeps the first error.
  if (!ec) acceptor.bind(endpoint, ec);
  if (!ec) acceptor.listen(net::socket_base::max_listen_connections, ec);
  if (ec) return fail("bridge.listen_failed", ec.message());
  return acceptor;
}

}  // namespace

Result<std::unique_ptr<Server>> start_server(net::io_context& io, ServerDeps deps) {
  auto token = VORN_TRY(generate_token());
  auto acceptor = VORN_TRY(bind_loopback(io));
  // Read before the acceptor is moved away below.
  const std::uint16_t port = acceptor.local_endpoint().port();
  auto server = std::make_unique<BeastServer>(io, std::move(acceptor),
                                              RequestGuard(port, std::move(token)), deps);
  server->accept_next();
  log_info("bridge.listening port=" + std::to_string(port));
  return server;
}

}  // namespace vorn::bridge
