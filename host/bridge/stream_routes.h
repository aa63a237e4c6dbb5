// WebSocket routes beside the page's own socket, each served by a subsystem
// that speaks its own protocol over core's message interfaces (the built-in
// recogniser's "/asr/local"). They pass the same Host, Origin and token
// checks as every other request.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/message_stream.h"

namespace vorn::bridge {

struct StreamRoute {
  std::string path;
  // Gives the handler of a new connection; the peer is how it answers.
  std::function<std::shared_ptr<MessageHandler>(std::shared_ptr<MessagePeer>)> open;
  // The largest incoming message; a larger one ends the connection.
  std::size_t max_message_bytes = std::size_t{64} * 1024;
};

using StreamRoutes = std::vector<StreamRoute>;

// nullptr when no route has that path.
const StreamRoute* find_route(const StreamRoutes& routes, std::string_view path);

}  // namespace vorn::bridge
