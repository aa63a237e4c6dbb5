/*
 * Runs one page's WebSocket from handshake to shutdown, with outgoing frames passing through a
 * single queue. After the handshake the session registers with the hub, queues a hello carrying
 * its socket id and keeps one read pending. Senders only add to the byte count and post the frame
 * to the stream's executor, where one write at a time drains the queue. Pending handlers hold a
 * shared pointer, so the session must already be owned by a shared_ptr when accept() is called.
 */
#include "bridge/ws_session.h"

#include <boost/asio/dispatch.hpp>
#include <boost/asio/post.hpp>

#include "core/log.h"

namespace vorn::bridge {

namespace beast = boost::beast;
namespace websocket = beast::websocket;
namespace http = beast::http;

namespace {

// Far above what a window ever has in flight (a second of PCM is 33 KB); only
// a page that stopped reading gets here.
constexpr std::size_t kMaxQueuedBytes = std::size_t{64} * 1024 * 1024;

}  // namespace

WsSession::WsSession(beast::tcp_stream stream, SocketHub& hub)
    : ws_(std::move(stream)), hub_(hub) {}

void WsSession::accept(const http::request<http::empty_body>& request) {
  ws_.set_option(websocket::stream_base::timeout::suggested(beast::role_type::server));
  // The answer names this subprotocol whatever the request offered. A browser fails a connection
  // whose answer names one it did not ask for, so the page has to request "vorn".
  ws_.set_option(websocket::stream_base::decorator([](websocket::response_type& response) {
    response.set(http::field::sec_websocket_protocol, "vorn");
  }));
  // A larger incoming message makes the read fail, which closes the session.
  ws_.read_message_max(std::size_t{64} * 1024);
  ws_.async_accept(request, beast::bind_front_handler(&WsSession::on_accept, shared_from_this()));
}

void WsSession::on_accept(beast::error_code ec) {
  if (ec) {
    log_warn("bridge.ws_accept_failed " + ec.message());
    // Set directly, since the session has not been added to the hub and has nothing to remove
    // there.
    closed_ = true;
    return;
  }
  id_ = hub_.add(weak_from_this());
  const nlohmann::json hello = {{"type", "hello"}, {"socket", id_}};
  send_text(hello.dump());
  read_next();
}

void WsSession::read_next() {
  // The page sends nothing we act on; reading keeps pings answered and tells
  // us when the window goes away.
  ws_.async_read(read_buffer_, [self = shared_from_this()](beast::error_code ec, std::size_t) {
    if (ec) {
      self->close_session();
      return;
    }
    self->read_buffer_.consume(self->read_buffer_.size());
    self->read_next();
  });
}

bool WsSession::send_text(std::string text) { return enqueue({false, std::move(text)}); }

bool WsSession::send_binary(std::string bytes) { return enqueue({true, std::move(bytes)}); }

bool WsSession::enqueue(Frame frame) {
  if (closed_) return false;
  const std::size_t size = frame.data.size();
  // fetch_add returns the earlier total, so size is added again to get the new one: 67,108,000
  // queued plus a frame of 1,000 gives 67,109,000, above the 67,108,864 limit.
  if (queued_bytes_.fetch_add(size) + size > kMaxQueuedBytes) {
    log_warn("bridge.socket_overflow socket=" + id_);
    boost::asio::post(ws_.get_executor(), [self = shared_from_this()] { self->close_session(); });
    return false;
  }
  boost::asio::post(ws_.get_executor(),
                    [self = shared_from_this(), frame = std::move(frame)]() mutable {
                      self->queue_.push_back(std::move(frame));
                      if (!self->writing_) self->write_next();
                    });
  // True means the frame was handed over, not that the page received it.
  return true;
}

void WsSession::write_next() {
  if (queue_.empty() || closed_) {
    writing_ = false;
    return;
  }
  writing_ = true;
  Frame& front = queue_.front();
  ws_.binary(front.binary);
  // The buffer only points into the frame, which therefore stays at the front until the handler
  // runs; push_back on a deque leaves that reference valid.
  ws_.async_write(boost::asio::buffer(front.data),
                  [self = shared_from_this()](beast::error_code ec, std::size_t) {
                    self->queued_bytes_ -= self->queue_.front().data.size();
                    self->queue_.pop_front();
                    if (ec) {
                      self->close_session();
                      return;
                    }
                    self->write_next();
                  });
}

void WsSession::close_session() {
  // Read, write and overflow paths can all arrive here; the exchange lets the first one through.
  if (closed_.exchange(true)) return;
  if (!id_.empty()) hub_.remove(id_);
  beast::error_code ignored;
  // Shutting down the socket makes pending operations finish with an error, so their handlers let
  // go of the session.
  beast::get_lowest_layer(ws_).socket().shutdown(boost::asio::ip::tcp::socket::shutdown_both,
                                                 ignored);
}

}  // namespace vorn::bridge
