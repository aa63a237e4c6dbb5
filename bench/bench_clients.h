// Bridge clients for benchmarks. Unlike the test client, which opens one
// connection per request, these keep their connections open so that a
// measurement is the request itself rather than the TCP handshake.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <boost/asio/io_context.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

namespace vorn::bench {

using Request = boost::beast::http::request<boost::beast::http::string_body>;

// GET / : the static page, which passes the host check only.
Request page_request(std::uint16_t port);
// POST /invoke/<command> with the token and a JSON body.
Request invoke_request(std::uint16_t port, std::string_view token, std::string_view command,
                       std::string_view json_args);

// What a request must be answered with for the round trip to count.
struct Expected {
  unsigned status = 200;
  std::optional<std::string> body;  // any body when empty
};

// One kept-alive connection used synchronously: request, answer, request...
class KeepAliveClient {
 public:
  explicit KeepAliveClient(std::uint16_t port);

  // Sends one request and reads its answer; throws when the connection fails
  // or the answer differs from `expected`.
  void round_trip(const Request& request, const Expected& expected);

 private:
  boost::asio::io_context io_;
  boost::beast::tcp_stream stream_{io_};
  boost::beast::flat_buffer buffer_;
  boost::beast::http::response<boost::beast::http::string_body> response_;
};

// Many kept-alive connections served by one io_context on the calling thread.
class ConnectionPool {
 public:
  ConnectionPool(std::uint16_t port, std::size_t connections);
  ~ConnectionPool();

  std::size_t size() const { return connections_.size(); }

  // Starts `per_connection` requests on every connection at once (each
  // connection sends its next request when the previous one is answered, as
  // HTTP/1.1 without pipelining does) and returns when all are answered.
  // Throws when any connection fails or any answer differs from `expected`.
  void burst(const Request& request, std::size_t per_connection, const Expected& expected);

 private:
  struct Connection;
  boost::asio::io_context io_;
  std::vector<std::unique_ptr<Connection>> connections_;
};

}  // namespace vorn::bench
