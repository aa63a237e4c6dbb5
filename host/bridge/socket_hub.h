// The page's WebSockets, one per window: they carry channel messages of the
// commands that stream (audio frames, progress) and the host's events.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>

#include <nlohmann/json.hpp>

#include "bridge/events.h"
#include "core/output_channel.h"

namespace vorn::bridge {

class SocketConnection {
 public:
  virtual ~SocketConnection() = default;
  // Queue one frame; frames leave in the order they were queued. False when
  // the socket is closed or gave up on a page that stopped reading.
  virtual bool send_text(std::string text) = 0;
  virtual bool send_binary(std::string bytes) = 0;
  // False once the socket closed or gave up on its page.
  virtual bool open() const = 0;
};

// An ordered host-to-page stream. Sequence numbers are taken and frames
// queued under one lock, so the page sees them in posting order.
class Channel final : public OutputChannel {
 public:
  Channel(std::weak_ptr<SocketConnection> socket, std::uint32_t id);

  std::uint32_t id() const { return id_; }
  bool post(const nlohmann::json& message) override;
  bool post_binary(std::span<const std::uint8_t> payload) override;
  bool open() const override;

 private:
  std::weak_ptr<SocketConnection> socket_;
  std::uint32_t id_;
  std::mutex mutex_;
  std::uint32_t next_seq_ = 0;
};

class SocketHub : public EventSink {
 public:
  // Registers a socket and returns its id, which the page learns in "hello".
  std::string add(std::weak_ptr<SocketConnection> socket);
  void remove(std::string_view id);
  // Called after every socket's removal, on the thread that removed it; set
  // once, before the first socket opens.
  void on_removed(std::function<void()> listener) { on_removed_ = std::move(listener); }

  // nullptr when no open socket has that id.
  std::shared_ptr<Channel> channel(std::string_view socket_id, std::uint32_t channel_id);

  void emit(std::string_view name, const nlohmann::json& payload) override;

 private:
  std::mutex mutex_;
  std::unordered_map<std::string, std::weak_ptr<SocketConnection>> sockets_;
  std::uint64_t sockets_opened_ = 0;
  std::function<void()> on_removed_;
};

// The 8-byte header of a binary channel frame: channel id, then sequence
// number, both little-endian.
std::string binary_frame(std::uint32_t channel_id, std::uint32_t seq,
                         std::span<const std::uint8_t> payload);

}  // namespace vorn::bridge
