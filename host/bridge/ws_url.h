// Addresses of the WebSocket servers the page connects to through the host.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vorn::bridge {

struct WsUrl {
  bool secure = false;  // wss
  std::string host;     // without brackets for IPv6
  std::string port;
  std::string target;  // path and query, at least "/"

  // The Host header: the port only when it is not the scheme's default.
  std::string host_header() const;
};

// ws:// or wss:// with a host, optional port and target; no user info and no
// fragment. nullopt for anything else.
std::optional<WsUrl> parse_ws_url(std::string_view url);

using HeaderList = std::vector<std::pair<std::string, std::string>>;

// Extra handshake headers must be well-formed (a token name, a value without
// line breaks) and must not take over what the handshake itself decides.
bool handshake_headers_ok(const HeaderList& headers);

}  // namespace vorn::bridge
