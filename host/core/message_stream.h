// A two-way message connection between the page and a subsystem that talks
// for itself (the built-in recogniser): the transport implements the peer
// and hands incoming messages to the subsystem's handler, so neither side
// knows the other's concrete types.
#pragma once

#include <cstdint>
#include <string>

namespace vorn {

class MessagePeer {
 public:
  virtual ~MessagePeer() = default;
  // Queues one text message and returns at once; false once the connection
  // is closing or gone.
  virtual bool send_text(std::string text) = 0;
  // Ends the connection with a close code after the messages already queued.
  virtual void close(std::uint16_t code, std::string reason) = 0;
};

class MessageHandler {
 public:
  virtual ~MessageHandler() = default;
  // Called on a network thread, one message at a time, in arrival order;
  // they must return quickly.
  virtual void on_text(std::string text) = 0;
  virtual void on_binary(std::string bytes) = 0;
  // The connection ended (either side); nothing more arrives.
  virtual void on_closed() = 0;
};

}  // namespace vorn
