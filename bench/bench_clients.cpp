#include "bench_clients.h"

#include <stdexcept>

#include <boost/asio/ip/tcp.hpp>

namespace vorn::bench {

namespace net = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = net::ip::tcp;

namespace {

tcp::endpoint loopback(std::uint16_t port) { return {net::ip::make_address_v4("127.0.0.1"), port}; }

std::string host_of(std::uint16_t port) { return "127.0.0.1:" + std::to_string(port); }

// Empty when the answer is the expected one, else what was wrong.
std::string mismatch(const http::response<http::string_body>& response, const Expected& expected) {
  // Status goes first, so an error answer is reported with its own text instead of as an
  // unexpected body.
  if (response.result_int() != expected.status) {
    return "status " + std::to_string(response.result_int()) + ": " + response.body();
  }
  if (expected.body && response.body() != *expected.body) {
    return "unexpected body: " + response.body();
  }
  // The server closing after an answer would turn the next request into a
  // reconnect, so a kept-alive measurement must notice it.
  if (!response.keep_alive()) return "the server did not keep the connection open";
  return {};
}

}  // namespace

Request page_request(std::uint16_t port) {
  Request request(http::verb::get, "/", 11);
  request.set(http::field::host, host_of(port));
  request.keep_alive(true);
  request.prepare_payload();
  return request;
}

Request invoke_request(std::uint16_t port, std::string_view token, std::string_view command,
                       std::string_view json_args) {
  Request request(http::verb::post, "/invoke/" + std::string(command), 11);
  request.set(http::field::host, host_of(port));
  request.set("x-vorn-token", token);
  request.set(http::field::content_type, "application/json");
  request.keep_alive(true);
  request.body() = std::string(json_args);
  // Has to follow the body, because Content-Length is computed from it: {"value":1} gives 11.
  request.prepare_payload();
  return request;
}

KeepAliveClient::KeepAliveClient(std::uint16_t port) {
  stream_.connect(loopback(port));
  stream_.socket().set_option(tcp::no_delay(true));
}

void KeepAliveClient::round_trip(const Request& request, const Expected& expected) {
  http::write(stream_, request);
  // Header fields of the previous answer must not carry over into this one. The buffer is kept, as
  // a read may take in bytes past the end of a message.
  response_ = {};
  http::read(stream_, buffer_, response_);
  if (auto problem = mismatch(response_, expected); !problem.empty()) {
    throw std::runtime_error(problem);
  }
}

namespace {

// Lives on the stack of burst() and is shared by reference. It needs no lock, since the handlers
// run only inside run() on that one thread.
struct Burst {
  const Request& request;
  const Expected& expected;
  std::string failure;

  void fail(std::string why) {
    if (failure.empty()) failure = std::move(why);
  }
};

}  // namespace

struct ConnectionPool::Connection {
  explicit Connection(net::io_context& io) : stream(io) {}

  // Chains write, read, write... until `remaining` answers have arrived.
  void next(Burst& burst) {
    // A failure on one connection also ends the others here: each finishes the exchange it has in
    // flight and sends no more, so run() can return.
    if (remaining == 0 || !burst.failure.empty()) return;
    http::async_write(stream, burst.request, [this, &burst](beast::error_code ec, std::size_t) {
      if (ec) {
        burst.fail("write: " + ec.message());
        return;
      }
      response = {};
      http::async_read(stream, buffer, response, [this, &burst](beast::error_code ec, std::size_t) {
        if (ec) {
          burst.fail("read: " + ec.message());
          return;
        }
        if (auto problem = mismatch(response, burst.expected); !problem.empty()) {
          burst.fail(std::move(problem));
          return;
        }
        // With 20 per connection, the 20th answer brings this to 0 and next() returns without
        // starting new work.
        --remaining;
        next(burst);
      });
    });
  }

  beast::tcp_stream stream;
  beast::flat_buffer buffer;
  http::response<http::string_body> response;
  std::size_t remaining = 0;
};

ConnectionPool::ConnectionPool(std::uint16_t port, std::size_t connections) {
  connections_.reserve(connections);
  for (std::size_t i = 0; i < connections; ++i) {
    // Handlers capture the connection's address, so it is held by pointer and stays put when the
    // vector moves.
    auto connection = std::make_unique<Connection>(io_);
    connection->stream.connect(loopback(port));
    connection->stream.socket().set_option(tcp::no_delay(true));
    connections_.push_back(std::move(connection));
  }
}

// Defined here because Connection is an incomplete type in the header.
ConnectionPool::~ConnectionPool() = default;

void ConnectionPool::burst(const Request& request, std::size_t per_connection,
                           const Expected& expected) {
  Burst burst{request, expected, {}};
  for (auto& connection : connections_) {
    connection->remaining = per_connection;
    connection->next(burst);
  }
  // Open sockets are not work: run() returns once the last answer is read.
  io_.restart();
  // The restart matters from the second burst on: a context that ran out of work is stopped, and
  // run() would return at once with no answer read.
  io_.run();
  if (!burst.failure.empty()) throw std::runtime_error(burst.failure);
}

}  // namespace vorn::bench
