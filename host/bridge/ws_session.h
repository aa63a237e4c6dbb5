#pragma once

#include <deque>
#include <memory>
#include <string>

#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>

#include "bridge/socket_hub.h"

namespace vorn::bridge {

// One page WebSocket. Frames queue on the session's strand and are written one
// at a time; a page that stops reading is cut off rather than letting the
// queue grow without bound.
class WsSession : public SocketConnection, public std::enable_shared_from_this<WsSession> {
 public:
  WsSession(boost::beast::tcp_stream stream, SocketHub& hub);

  void accept(const boost::beast::http::request<boost::beast::http::empty_body>& request);

  bool send_text(std::string text) override;
  bool send_binary(std::string bytes) override;
  bool open() const override { return !closed_; }

 private:
  struct Frame {
    bool binary;
    std::string data;
  };

  bool enqueue(Frame frame);
  void on_accept(boost::beast::error_code ec);
  void read_next();
  void write_next();
  void close_session();

  boost::beast::websocket::stream<boost::beast::tcp_stream> ws_;
  boost::beast::flat_buffer read_buffer_;
  SocketHub& hub_;
  std::string id_;
  std::deque<Frame> queue_;  // touched only on the strand
  std::atomic<std::size_t> queued_bytes_ = 0;
  std::atomic<bool> closed_ = false;
  bool writing_ = false;
};

}  // namespace vorn::bridge
