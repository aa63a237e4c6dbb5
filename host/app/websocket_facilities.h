#pragma once

#include <vector>

#include "app/command.h"
#include "app/services.h"

namespace vorn {

// shell_ws_connect, shell_ws_send, shell_ws_close: the page's WebSocket
// client inside the host, for handshakes that need request headers.
std::vector<CommandSpec> websocket_facilities(const Services& services);

}  // namespace vorn
