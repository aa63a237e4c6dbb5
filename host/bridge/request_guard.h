// Who may talk to the bridge: a request must name our own address in Host,
// carry our own origin (when it carries one), and - unless it only fetches a
// static file of the page - present the run's token.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vorn::bridge {

struct RequestFacts {
  std::string_view host;                   // the Host header, empty when absent
  std::optional<std::string_view> origin;  // the Origin header, when present
  std::optional<std::string_view> token;   // from x-vorn-token or the WebSocket subprotocol
  bool needs_token = true;                 // false for static files of the page
};

struct Refusal {
  unsigned status;     // 401 or 403
  std::string reason;  // for the log line, never echoing the token
};

class RequestGuard {
 public:
  RequestGuard(std::uint16_t port, std::string token);

  // nullopt when the request may proceed.
  std::optional<Refusal> check(const RequestFacts& facts) const;

  const std::string& token() const { return token_; }
  std::uint16_t port() const { return port_; }

 private:
  bool is_own_host(std::string_view host) const;
  bool is_own_origin(std::string_view origin) const;

  std::uint16_t port_;
  std::string token_;
};

// Picks the token out of a Sec-WebSocket-Protocol list ("vorn, vorn.token.<hex>").
std::optional<std::string_view> token_from_subprotocols(std::string_view protocols);

}  // namespace vorn::bridge
