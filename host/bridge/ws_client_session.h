// One open client connection, over plain TCP or TLS. Frames to the server
// queue on the connection's strand and leave one at a time; frames from the
// server are posted to the page's channel as they come.
#pragma once

#include <atomic>
#include <deque>
#include <functional>
#include <memory>
#include <string>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/websocket.hpp>
#include <nlohmann/json.hpp>

#include "bridge/socket_hub.h"
#include "bridge/ws_client.h"

namespace vorn::bridge {

template <class Stream>
class ClientSession : public ClientConnection,
                      public std::enable_shared_from_this<ClientSession<Stream>> {
 public:
  ClientSession(Stream stream, std::shared_ptr<OutputChannel> channel, std::function<void()> on_end)
      : ws_(std::move(stream)), channel_(std::move(channel)), on_end_(std::move(on_end)) {}

  void start() {
    boost::asio::co_spawn(ws_.get_executor(), read_loop(this->shared_from_this()),
                          boost::asio::detached);
  }

  void send(bool binary, std::string data) override {
    boost::asio::post(ws_.get_executor(),
                      [self = this->shared_from_this(), binary, data = std::move(data)]() mutable {
                        self->queue_.push_back({binary, std::move(data)});
                        if (!self->writing_) self->write_next();
                      });
  }

  void close(std::uint16_t code, std::string reason) override {
    boost::asio::post(
        ws_.get_executor(), [self = this->shared_from_this(), code, reason = std::move(reason)] {
          self->ws_.async_close(boost::beast::websocket::close_reason(
                                    static_cast<boost::beast::websocket::close_code>(code), reason),
                                [self](boost::beast::error_code) {});
        });
  }

  bool ended() const override { return ended_; }

 private:
  struct Frame {
    bool binary;
    std::string data;
  };

  static boost::asio::awaitable<void> read_loop(std::shared_ptr<ClientSession> self) {
    boost::beast::flat_buffer buffer;
    for (;;) {
      boost::beast::error_code ec;
      const std::size_t size = co_await self->ws_.async_read(
          buffer, boost::asio::redirect_error(boost::asio::use_awaitable, ec));
      if (ec) {
        self->finish(ec);
        co_return;
      }
      const std::string data = boost::beast::buffers_to_string(buffer.data());
      buffer.consume(size);
      const bool delivered =
          self->ws_.got_binary()
              ? self->channel_->post_binary(
                    {reinterpret_cast<const std::uint8_t*>(data.data()), data.size()})
              : self->channel_->post({{"type", "text"}, {"data", data}});
      // The page that opened the connection is gone (reloaded or closed):
      // nothing would ever close it otherwise.
      if (!delivered) self->close(1001, "page gone");
    }
  }

  void write_next() {
    if (queue_.empty()) {
      writing_ = false;
      return;
    }
    writing_ = true;
    ws_.binary(queue_.front().binary);
    ws_.async_write(boost::asio::buffer(queue_.front().data),
                    [self = this->shared_from_this()](boost::beast::error_code ec, std::size_t) {
                      self->queue_.pop_front();
                      if (ec) {
                        self->queue_.clear();
                        self->writing_ = false;
                        return;  // the read loop reports the end
                      }
                      self->write_next();
                    });
  }

  void finish(boost::beast::error_code ec) {
    // Forgotten before the page hears of the end, so that nothing the page
    // does in answer finds the connection still listed.
    ended_ = true;
    on_end_();
    if (ec == boost::beast::websocket::error::closed) {
      const auto& reason = ws_.reason();
      // Code 0 stands for a close frame that carried no code.
      const bool has_code = reason.code != 0;
      channel_->post({{"type", "close"},
                      {"code", has_code ? nlohmann::json(reason.code) : nullptr},
                      {"reason", has_code ? nlohmann::json(std::string(reason.reason)) : nullptr}});
    } else if (ec == boost::asio::error::eof || ec == boost::asio::error::connection_reset) {
      channel_->post({{"type", "close"}, {"code", nullptr}, {"reason", nullptr}});
    } else {
      channel_->post({{"type", "error"}, {"message", "ws.failed: " + ec.message()}});
    }
  }

  Stream ws_;
  std::shared_ptr<OutputChannel> channel_;
  std::function<void()> on_end_;
  std::deque<Frame> queue_;  // only on the strand
  bool writing_ = false;
  std::atomic<bool> ended_ = false;
};

}  // namespace vorn::bridge
