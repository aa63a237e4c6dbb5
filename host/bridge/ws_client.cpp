/*
 * Opens WebSocket connections to servers and keeps the live ones by id. connect() checks the
 * address and headers, runs the open() coroutine on a strand of its own and blocks on a future
 * until that yields a session or fails. The session then reads by itself, while send() and close()
 * find it by id and hand it their work. mutex_ guards the map because forget() is called from the
 * io_context's threads. Another thread must be running that io_context, or connect() never
 * returns.
 */
#include "bridge/ws_client.h"

#include <openssl/ssl.h>

#include <future>

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl/host_name_verification.hpp>
#include <boost/asio/strand.hpp>
#include <boost/beast/ssl.hpp>

#include "bridge/ws_client_session.h"

namespace vorn::bridge {

namespace net = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
using tcp = net::ip::tcp;
using PlainStream = websocket::stream<beast::tcp_stream>;
using TlsStream = websocket::stream<beast::ssl_stream<beast::tcp_stream>>;
using Opened = std::shared_ptr<ClientConnection>;

namespace {

// Moved into the coroutine's frame, so that it outlives every suspension there.
struct OpenRequest {
  WsUrl url;
  HeaderList headers;
  std::shared_ptr<OutputChannel> channel;
  std::function<void()> on_end;
  std::chrono::seconds timeout;
};

// The request may be a reference because open() awaits this call and keeps the object in its own
// frame meanwhile.
template <class Stream>
net::awaitable<Opened> finish_handshake(Stream ws, OpenRequest& request) {
  ws.set_option(websocket::stream_base::decorator(
      [headers = request.headers](websocket::request_type& handshake) {
        for (const auto& [name, value] : headers) handshake.set(name, value);
      }));
  co_await ws.async_handshake(request.url.host_header(), request.url.target, net::use_awaitable);
  // Ends the deadline set in open(), which would otherwise cut off a working connection, by
  // default 20 s after it was set. The WebSocket layer's own timeouts take over.
  beast::get_lowest_layer(ws).expires_never();
  ws.set_option(websocket::stream_base::timeout::suggested(beast::role_type::client));
  auto session = std::make_shared<ClientSession<Stream>>(std::move(ws), std::move(request.channel),
                                                         std::move(request.on_end));
  // Not done in the constructor, since start() calls shared_from_this(), which needs an owning
  // shared_ptr.
  session->start();
  co_return session;
}

net::awaitable<Opened> open(net::ssl::context& tls, OpenRequest request) {
  // This is the strand from connect(); the stream is built on it, so the session's handlers run
  // there too.
  const auto executor = co_await net::this_coro::executor;
  tcp::resolver resolver(executor);
  const auto endpoints =
      co_await resolver.async_resolve(request.url.host, request.url.port, net::use_awaitable);
  if (!request.url.secure) {
    PlainStream ws(executor);
    // One deadline for the TCP connect and the WebSocket handshake together. It starts after the
    // name lookup.
    beast::get_lowest_layer(ws).expires_after(request.timeout);
    co_await beast::get_lowest_layer(ws).async_connect(endpoints, net::use_awaitable);
    co_return co_await finish_handshake(std::move(ws), request);
  }
  TlsStream ws(executor, tls);
  // The server name picks the certificate on shared hosts and is what the
  // certificate must name.
  if (SSL_set_tlsext_host_name(ws.next_layer().native_handle(), request.url.host.c_str()) != 1) {
    // Thrown here, it reaches connect()'s completion handler as the failure, like any error from
    // the awaited calls.
    throw beast::system_error(
        beast::error_code(static_cast<int>(::ERR_get_error()), net::error::get_ssl_category()));
  }
  ws.next_layer().set_verify_callback(net::ssl::host_name_verification(request.url.host));
  // Here the same deadline also spans the TLS handshake.
  beast::get_lowest_layer(ws).expires_after(request.timeout);
  co_await beast::get_lowest_layer(ws).async_connect(endpoints, net::use_awaitable);
  co_await ws.next_layer().async_handshake(net::ssl::stream_base::client, net::use_awaitable);
  co_return co_await finish_handshake(std::move(ws), request);
}

std::string failure_text(const std::exception_ptr& failure) {
  try {
    std::rethrow_exception(failure);
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
    return "unknown failure";
  }
}

}  // namespace

WsClientHub::WsClientHub(net::io_context& io) : io_(io), tls_(net::ssl::context::tls_client) {
  tls_.set_default_verify_paths();
  // An OpenSSL client does not insist on a valid certificate by default; with this the handshake
  // fails without one.
  tls_.set_verify_mode(net::ssl::verify_peer);
}

Result<std::string> WsClientHub::connect(std::string_view url, const HeaderList& headers,
                                         std::shared_ptr<OutputChannel> channel,
                                         std::chrono::seconds timeout) {
  auto parsed = parse_ws_url(url);
  if (!parsed) return fail("ws.bad_url");
  if (!handshake_headers_ok(headers)) return fail("ws.bad_header");
  std::string id;
  {
    const std::scoped_lock lock(mutex_);
    // Numbers are used up even by failed attempts and never given out twice, so an old id cannot
    // reach a newer connection.
    id = "w" + std::to_string(++opened_);
  }
  // The callback holds a bare pointer to the hub, which therefore has to outlive its sessions.
  OpenRequest request{std::move(*parsed), headers, std::move(channel), [this, id] { forget(id); },
                      timeout};
  // Shared with the completion handler, so the promise still exists while set_value() finishes,
  // even if connect() has already woken and returned.
  auto opened = std::make_shared<std::promise<Result<Opened>>>();
  auto result = opened->get_future();
  net::co_spawn(net::make_strand(io_), open(tls_, std::move(request)),
                [opened](const std::exception_ptr& failure, Opened connection) {
                  if (failure) {
                    opened->set_value(fail("ws.connect_failed", failure_text(failure)));
                  } else {
                    opened->set_value(std::move(connection));
                  }
                });
  auto connection = VORN_TRY(result.get());
  // The lock must be held before ended() is read. finish() sets the flag and then calls forget(),
  // which needs this lock: either the flag is seen here, or forget() runs after the insertion and
  // removes the entry.
  const std::scoped_lock lock(mutex_);
  // A server may close before we get here; its end already ran forget().
  if (!connection->ended()) connections_.emplace(id, std::move(connection));
  return id;
}

std::shared_ptr<ClientConnection> WsClientHub::find(std::string_view id) {
  const std::scoped_lock lock(mutex_);
  const auto found = connections_.find(id);
  return found == connections_.end() ? nullptr : found->second;
}

void WsClientHub::forget(const std::string& id) {
  const std::scoped_lock lock(mutex_);
  // Finds nothing if the connection ended before connect() listed it.
  connections_.erase(id);
}

Result<void> WsClientHub::send(std::string_view id, bool binary, std::string data) {
  const auto connection = find(id);
  if (!connection) return fail("ws.unknown_connection");
  // Only queues the frame: success means that the id was known, not that the data was sent.
  connection->send(binary, std::move(data));
  return {};
}

Result<void> WsClientHub::close(std::string_view id, std::uint16_t code, std::string reason) {
  const auto connection = find(id);
  if (!connection) return fail("ws.unknown_connection");
  // The entry stays listed until the read loop ends and calls forget().
  connection->close(code, std::move(reason));
  return {};
}

}  // namespace vorn::bridge
