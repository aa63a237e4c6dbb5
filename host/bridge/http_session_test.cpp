// Requests that announce a body larger than the command takes, over a real
// socket: each one gets its status instead of a dropped connection.
#include <gtest/gtest.h>

#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include "bridge/invoke.h"
#include "bridge/testing/loopback_server.h"

namespace vorn::bridge {
namespace {

namespace net = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;

// Writes the head, then `body_bytes` of the announced body (maybe fewer than
// announced), then reads the answer; status 0 when none came.
unsigned status_after(std::uint16_t port, const std::string& head, std::uint64_t body_bytes) {
  net::io_context io;
  beast::tcp_stream stream(io);
  stream.connect({net::ip::make_address_v4("127.0.0.1"), port});
  beast::error_code ec;
  net::write(stream, net::buffer(head), ec);
  const std::string body(body_bytes, ' ');
  if (!ec) net::write(stream, net::buffer(body), ec);
  beast::flat_buffer buffer;
  http::response<http::string_body> answer;
  http::read(stream, buffer, answer, ec);
  return ec ? 0 : answer.result_int();
}

TEST(HttpSessionTest, AnAnnouncedBodyAboveTheLimitIsAnsweredWithItsStatus) {
  const testing::LoopbackServer server;
  struct Case {
    std::string name;
    std::optional<std::string> token;
    std::uint64_t announced;
    std::uint64_t sent;
    unsigned status;
  };
  const std::uint64_t over = kMaxJsonBody + 1;
  const std::uint64_t terabyte = std::uint64_t{1} << 40;
  const Case cases[] = {
      {"no token: refused before the size counts", std::nullopt, over, 0, 401},
      {"a wrong token: the same", std::string(64, '0'), terabyte, 0, 401},
      {"one byte over, sent whole", server.token(), over, over, 413},
      {"a terabyte announced, nothing sent", server.token(), terabyte, 0, 413},
      {"exactly the limit", server.token(), kMaxJsonBody, kMaxJsonBody, 200},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string head =
        "POST /invoke/anything HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(server.port()) +
        "\r\nContent-Type: application/json\r\nContent-Length: " + std::to_string(c.announced) +
        "\r\n";
    if (c.token) head += "x-vorn-token: " + *c.token + "\r\n";
    head += "\r\n";
    EXPECT_EQ(status_after(server.port(), head, c.sent), c.status);
  }
}

}  // namespace
}  // namespace vorn::bridge
