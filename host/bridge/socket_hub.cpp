/*
 * Keeps the open sockets by id, sends events to them and hands out channels that number their
 * messages. Hub and channels hold weak references, so neither keeps a connection alive. The hub's
 * mutex covers its map and id counter; each channel has its own for its sequence.
 */
#include "bridge/socket_hub.h"

#include <vector>

namespace vorn::bridge {

namespace {

// Shifting gives the low byte first on any host: 0x01020304 becomes 04 03 02 01.
void put_u32_le(std::string& out, std::uint32_t value) {
  for (int shift = 0; shift < 32; shift += 8) {
    out.push_back(static_cast<char>((value >> shift) & 0xff));
  }
}

}  // namespace

std::string binary_frame(std::uint32_t channel_id, std::uint32_t seq,
                         std::span<const std::uint8_t> payload) {
  std::string frame;
  frame.reserve(8 + payload.size());
  put_u32_le(frame, channel_id);
  put_u32_le(frame, seq);
  frame.append(reinterpret_cast<const char*>(payload.data()), payload.size());
  return frame;
}

Channel::Channel(std::weak_ptr<SocketConnection> socket, std::uint32_t id)
    : socket_(std::move(socket)), id_(id) {}

bool Channel::post(const nlohmann::json& message) {
  const std::scoped_lock lock(mutex_);
  const auto socket = socket_.lock();
  if (!socket) return false;
  nlohmann::json envelope = {{"type", "channel"}, {"id", id_}, {"seq", next_seq_}};
  envelope["message"] = message;
  // The number is used up even if the send below fails; a vanished socket returns earlier and uses
  // none.
  ++next_seq_;
  // The replace handler substitutes invalid UTF-8, where the default would throw.
  return socket->send_text(envelope.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
}

bool Channel::post_binary(std::span<const std::uint8_t> payload) {
  // Held through the send: otherwise one thread could take 5, another 6, and 6 be queued first.
  const std::scoped_lock lock(mutex_);
  const auto socket = socket_.lock();
  if (!socket) return false;
  return socket->send_binary(binary_frame(id_, next_seq_++, payload));
}

bool Channel::open() const {
  const auto socket = socket_.lock();
  return socket && socket->open();
}

std::string SocketHub::add(std::weak_ptr<SocketConnection> socket) {
  const std::scoped_lock lock(mutex_);
  // The id only names a socket among this run's; the token already decided
  // who may open one.
  std::string id = "s" + std::to_string(++sockets_opened_);
  sockets_.emplace(id, std::move(socket));
  return id;
}

void SocketHub::remove(std::string_view id) {
  {
    const std::scoped_lock lock(mutex_);
    sockets_.erase(std::string(id));
  }
  // Called with the lock released, so the listener may use the hub without deadlocking. It also
  // runs when the id was unknown.
  if (on_removed_) on_removed_();
}

std::shared_ptr<Channel> SocketHub::channel(std::string_view socket_id, std::uint32_t channel_id) {
  const std::scoped_lock lock(mutex_);
  const auto found = sockets_.find(std::string(socket_id));
  if (found == sockets_.end() || found->second.expired()) return nullptr;
  // Each call gives a new channel counting from 0, even for a repeated channel id.
  return std::make_shared<Channel>(found->second, channel_id);
}

void SocketHub::emit(std::string_view name, const nlohmann::json& payload) {
  const nlohmann::json envelope = {{"type", "event"}, {"name", name}, {"payload", payload}};
  const std::string text = envelope.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  std::vector<std::shared_ptr<SocketConnection>> targets;
  {
    const std::scoped_lock lock(mutex_);
    for (const auto& [id, weak] : sockets_) {
      if (auto socket = weak.lock()) targets.push_back(std::move(socket));
    }
  }
  // Sending outside the lock keeps a slow socket from blocking the hub; the shared pointers keep
  // the targets alive meanwhile.
  for (const auto& socket : targets) socket->send_text(text);
}

}  // namespace vorn::bridge
