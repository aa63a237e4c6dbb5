/*
 * Runs one WebSocket connection as a read loop that feeds the handler and a write loop that drains
 * a queue. send_text() and close() check atomics on the caller's thread and post the rest to the
 * stream's executor, where the queue and flags live. The session must be owned by a shared_ptr
 * before accept(), since pending operations keep it alive through shared_from_this(). Failures and
 * completed closes end in finish().
 */
#include "bridge/route_session.h"

#include <boost/asio/post.hpp>

#include "core/log.h"

namespace vorn::bridge {

namespace beast = boost::beast;
namespace websocket = beast::websocket;
namespace http = beast::http;

namespace {

// Answers are small JSON texts; only a client that stopped reading gets here.
constexpr std::size_t kMaxQueuedBytes = std::size_t{16} * 1024 * 1024;

}  // namespace

// The pointer refers into `routes`, so it is valid only while that container stays unchanged.
const StreamRoute* find_route(const StreamRoutes& routes, std::string_view path) {
  for (const auto& route : routes) {
    if (route.path == path) return &route;
  }
  return nullptr;
}

RouteSession::RouteSession(beast::tcp_stream stream) : ws_(std::move(stream)) {}

void RouteSession::accept(const StreamRoute& route,
                          const http::request<http::empty_body>& request) {
  ws_.set_option(websocket::stream_base::timeout::suggested(beast::role_type::server));
  // Only the plain name is answered, so a token offered as another subprotocol is not echoed back.
  ws_.set_option(websocket::stream_base::decorator([](websocket::response_type& response) {
    response.set(http::field::sec_websocket_protocol, "vorn");
  }));
  ws_.read_message_max(route.max_message_bytes);
  // The handler exists before the handshake starts, so it may send at once; such texts wait in the
  // queue until on_accept() starts the writing.
  handler_ = route.open(shared_from_this());
  ws_.async_accept(request,
                   beast::bind_front_handler(&RouteSession::on_accept, shared_from_this()));
}

void RouteSession::on_accept(beast::error_code ec) {
  if (ec) {
    log_warn("bridge.route_accept_failed " + ec.message());
    finish();
    return;
  }
  read_next();
  // What the handler sent or asked for during the handshake goes out now.
  if (!writing_ && (!queue_.empty() || close_reason_)) write_next();
}

void RouteSession::read_next() {
  ws_.async_read(read_buffer_, [self = shared_from_this()](beast::error_code ec, std::size_t) {
    if (ec) {
      self->finish();
      return;
    }
    std::string message = beast::buffers_to_string(self->read_buffer_.data());
    // async_read appends to the buffer, so without this the next message would begin with the old
    // one.
    self->read_buffer_.consume(self->read_buffer_.size());
    if (self->handler_) {
      if (self->ws_.got_text()) {
        self->handler_->on_text(std::move(message));
      } else {
        self->handler_->on_binary(std::move(message));
      }
    }
    // Reading on only after the handler returned keeps messages in order.
    self->read_next();
  });
}

bool RouteSession::send_text(std::string text) {
  if (closing_) return false;
  const std::size_t size = text.size();
  // fetch_add returns the old count, so size is added again to get the new total. A total of
  // exactly 16777216 bytes passes; one more closes the session.
  if (queued_bytes_.fetch_add(size) + size > kMaxQueuedBytes) {
    log_warn("bridge.route_overflow");
    close(static_cast<std::uint16_t>(websocket::close_code::try_again_later), "overflow");
    return false;
  }
  boost::asio::post(ws_.get_executor(),
                    [self = shared_from_this(), text = std::move(text)]() mutable {
                      self->queue_.push_back(std::move(text));
                      if (!self->writing_ && self->ws_.is_open()) self->write_next();
                    });
  return true;
}

void RouteSession::close(std::uint16_t code, std::string reason) {
  // The first close wins; later codes and reasons are dropped. New sends fail from here on, while
  // texts already queued still go out before the close frame.
  if (closing_.exchange(true)) return;
  boost::asio::post(ws_.get_executor(), [self = shared_from_this(), code,
                                         reason = std::move(reason)]() mutable {
    self->close_reason_ = websocket::close_reason(static_cast<websocket::close_code>(code), reason);
    if (!self->writing_ && self->ws_.is_open()) self->write_next();
  });
}

// Must be entered only with no write in flight, as the stream allows one at a time.
void RouteSession::write_next() {
  if (finished_) return;
  if (!queue_.empty()) {
    writing_ = true;
    ws_.text(true);
    // The buffer only points at the front text, so it stays in the queue until the write
    // completes; push_back on a deque does not move it.
    ws_.async_write(boost::asio::buffer(queue_.front()),
                    [self = shared_from_this()](beast::error_code ec, std::size_t) {
                      self->queued_bytes_ -= self->queue_.front().size();
                      self->queue_.pop_front();
                      if (ec) {
                        self->finish();
                        return;
                      }
                      self->write_next();
                    });
    return;
  }
  writing_ = false;
  if (!close_reason_) return;
  // Keeps a text posted earlier but run later from starting a write during the close.
  writing_ = true;
  // The read loop sees the client's answering close and finishes the session.
  ws_.async_close(*close_reason_, [self = shared_from_this()](beast::error_code) {
    self->writing_ = false;
    self->finish();
  });
}

void RouteSession::finish() {
  if (finished_) return;
  finished_ = true;
  // Set before on_closed(), so a handler that still tries to send gets false.
  closing_ = true;
  // Breaks the cycle between this session and its handler.
  if (auto handler = std::move(handler_)) handler->on_closed();
  // Shutting the socket down makes pending operations complete, which releases their references to
  // the session.
  beast::error_code ignored;
  beast::get_lowest_layer(ws_).socket().shutdown(boost::asio::ip::tcp::socket::shutdown_both,
                                                 ignored);
}

}  // namespace vorn::bridge
