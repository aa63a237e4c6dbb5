// The client against a real WebSocket server on loopback that records the
// handshake headers it received, echoes frames and then closes.
#include "bridge/ws_client.h"

#include <gtest/gtest.h>

#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/websocket.hpp>
#include <condition_variable>
#include <thread>

#include "bridge/testing/recording_socket.h"

namespace vorn::bridge {
namespace {

namespace net = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
using tcp = net::ip::tcp;

// Accepts one connection, echoes two frames, then closes with 4000 "bye".
class EchoServer {
 public:
  // Port 0 lets the system choose a free one. The acceptor listens from here on, so a client can
  // connect before serve() reaches accept().
  EchoServer() : acceptor_(io_, tcp::endpoint(net::ip::make_address_v4("127.0.0.1"), 0)) {
    thread_ = std::jthread([this] { serve(); });
  }
  std::uint16_t port() const { return acceptor_.local_endpoint().port(); }
  std::string header(std::string_view name) {
    std::unique_lock lock(mutex_);
    // serve() fills request_ before it sets the flag under the mutex, so once the flag is seen the
    // headers can be read.
    seen_.wait_for(lock, std::chrono::seconds(5), [this] { return handshake_seen_; });
    const auto found = request_.find(name);
    return found == request_.end() ? "" : std::string(found->value());
  }

 private:
  void serve() {
    beast::error_code ec;
    tcp::socket socket = acceptor_.accept(ec);
    if (ec) return;
    websocket::stream<tcp::socket> ws(std::move(socket));
    beast::flat_buffer buffer;
    // The upgrade request is read by hand to keep its headers, then passed to accept(), which
    // would otherwise wait for another one.
    beast::http::read(ws.next_layer(), buffer, request_, ec);
    {
      const std::scoped_lock lock(mutex_);
      handshake_seen_ = true;
    }
    seen_.notify_all();
    ws.accept(request_, ec);
    for (int i = 0; i < 2 && !ec; ++i) {
      beast::flat_buffer frame;
      ws.read(frame, ec);
      // Echoes text as text and binary as binary, which the test checks.
      ws.binary(ws.got_binary());
      if (!ec) ws.write(frame.data(), ec);
    }
    ws.close(websocket::close_reason(static_cast<websocket::close_code>(4000), "bye"), ec);
    beast::flat_buffer rest;
    ws.read(rest, ec);  // until the client's close answer
  }

  net::io_context io_;
  tcp::acceptor acceptor_;
  std::mutex mutex_;
  std::condition_variable seen_;
  bool handshake_seen_ = false;
  beast::http::request<beast::http::empty_body> request_;
  // Declared last, so it is destroyed first and joins serve() while the sockets and the mutex
  // still exist.
  std::jthread thread_;
};

class WsClientTest : public ::testing::Test {
 protected:
  // work_ has to be made before the thread starts, or run() could return at once for lack of work.
  // The order of the members below ensures it.
  WsClientTest() : work_(net::make_work_guard(io_)), thread_([this] { io_.run(); }) {}
  ~WsClientTest() override {
    work_.reset();
    // Makes run() return, so that the jthread's destructor can join.
    io_.stop();
  }
  // Each call adds page_ to the hub again, so the frames of every channel end up in the same
  // recording.
  std::shared_ptr<Channel> channel() { return hub_.channel(hub_.add(page_), 5); }

  net::io_context io_;
  net::executor_work_guard<net::io_context::executor_type> work_;
  std::jthread thread_;
  WsClientHub client_{io_};
  SocketHub hub_;
  std::shared_ptr<testing::RecordingSocket> page_ = std::make_shared<testing::RecordingSocket>();
};

TEST_F(WsClientTest, SendsTheHandshakeHeadersAndRelaysFramesAndTheClose) {
  EchoServer server;
  const auto id = client_.connect("ws://127.0.0.1:" + std::to_string(server.port()) + "/listen?x=1",
                                  {{"Authorization", "Token abc"}, {"X-Extra", "1"}}, channel());
  ASSERT_TRUE(id) << id.error().text();
  EXPECT_EQ(server.header("Authorization"), "Token abc");
  EXPECT_EQ(server.header("X-Extra"), "1");

  ASSERT_TRUE(client_.send(*id, false, "hello"));
  ASSERT_TRUE(client_.send(*id, true, std::string("\x01\x02", 2)));
  // Two echoes and the close. The client's queue keeps the order of the sends and the server
  // answers in turn, so the positions are fixed. After 5 s a shorter list comes back, and the size
  // check stops the test before it indexes past the end.
  const auto frames = page_->wait_for(3);
  ASSERT_EQ(frames.size(), 3u);
  EXPECT_EQ(nlohmann::json::parse(frames[0].second)["message"],
            nlohmann::json({{"type", "text"}, {"data", "hello"}}));
  EXPECT_TRUE(frames[1].first);
  // The first 8 bytes are the channel header.
  EXPECT_EQ(frames[1].second.substr(8), std::string("\x01\x02", 2));
  EXPECT_EQ(nlohmann::json::parse(frames[2].second)["message"],
            nlohmann::json({{"type", "close"}, {"code", 4000}, {"reason", "bye"}}));
  // Once closed the id is gone.
  EXPECT_EQ(client_.send(*id, false, "late").error().text(), "ws.unknown_connection");
  // No waiting is needed: finish() removes the id before it posts the close message, which has
  // already been received above.
  EXPECT_EQ(client_.close(*id, 1000, "").error().text(), "ws.unknown_connection");
}

TEST_F(WsClientTest, RefusesBadAddressesHeadersAndUnreachableServers) {
  // This call and the next fail in the checks before any connection is tried, so nothing needs to
  // listen on port 1.
  EXPECT_EQ(client_.connect("http://127.0.0.1/", {}, channel()).error().text(), "ws.bad_url");
  EXPECT_EQ(client_.connect("ws://127.0.0.1:1/", {{"Host", "evil"}}, channel()).error().text(),
            "ws.bad_header");
  net::io_context io;
  // Binding and closing again yields a port that was just free and that nobody listens on, so the
  // connection is refused quickly.
  tcp::acceptor closed(io, tcp::endpoint(net::ip::make_address_v4("127.0.0.1"), 0));
  const auto port = closed.local_endpoint().port();
  closed.close();
  const auto refused =
      client_.connect("ws://127.0.0.1:" + std::to_string(port) + "/", {}, channel());
  ASSERT_FALSE(refused);
  // Compares the code alone, because this error also carries the system's own message.
  EXPECT_EQ(refused.error().code(), "ws.connect_failed");
}

}  // namespace
}  // namespace vorn::bridge
