#pragma once

#include <atomic>
#include <deque>
#include <memory>
#include <optional>
#include <string>

#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>

#include "bridge/stream_routes.h"
#include "core/message_stream.h"

namespace vorn::bridge {

// One connection of a stream route: incoming messages go to the route's
// handler in order; outgoing text queues on the session's strand and is
// written one frame at a time, then the close the handler asked for.
class RouteSession : public MessagePeer, public std::enable_shared_from_this<RouteSession> {
 public:
  explicit RouteSession(boost::beast::tcp_stream stream);

  void accept(const StreamRoute& route,
              const boost::beast::http::request<boost::beast::http::empty_body>& request);

  bool send_text(std::string text) override;
  void close(std::uint16_t code, std::string reason) override;

 private:
  void on_accept(boost::beast::error_code ec);
  void read_next();
  void write_next();
  void finish();

  boost::beast::websocket::stream<boost::beast::tcp_stream> ws_;
  boost::beast::flat_buffer read_buffer_;
  std::shared_ptr<MessageHandler> handler_;  // touched only on the strand
  std::deque<std::string> queue_;            // touched only on the strand
  std::atomic<std::size_t> queued_bytes_ = 0;
  std::atomic<bool> closing_ = false;
  std::optional<boost::beast::websocket::close_reason> close_reason_;  // on the strand
  bool writing_ = false;
  bool finished_ = false;
};

}  // namespace vorn::bridge
