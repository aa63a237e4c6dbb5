/*
 * Judges a request by its Host, Origin and token, and extracts the token from a WebSocket
 * subprotocol list. The origin check strips the scheme and reuses the host check, so both accept
 * the same names and port. check() only reads what the constructor stored.
 */
#include "bridge/request_guard.h"

#include <algorithm>
#include <array>
#include <cctype>

#include "bridge/token.h"

namespace vorn::bridge {

namespace {

constexpr std::array<std::string_view, 2> kLoopbackNames = {"127.0.0.1", "localhost"};
constexpr std::string_view kTokenProtocolPrefix = "vorn.token.";

// The casts matter because std::tolower is undefined for a negative char, which a header byte
// above 0x7f can be.
bool iequals(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) ==
                  std::tolower(static_cast<unsigned char>(y));
         });
}

std::string_view trim(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

}  // namespace

RequestGuard::RequestGuard(std::uint16_t port, std::string token)
    : port_(port), token_(std::move(token)) {}

bool RequestGuard::is_own_host(std::string_view host) const {
  // The port is part of the match: for 4711, "localhost:4711" passes, while "localhost" and
  // "localhost:4712" do not.
  const std::string port = ":" + std::to_string(port_);
  return std::any_of(kLoopbackNames.begin(), kLoopbackNames.end(), [&](std::string_view name) {
    return iequals(host, std::string(name) + port);
  });
}

bool RequestGuard::is_own_origin(std::string_view origin) const {
  constexpr std::string_view kScheme = "http://";
  if (origin.size() <= kScheme.size() || !iequals(origin.substr(0, kScheme.size()), kScheme)) {
    return false;
  }
  return is_own_host(origin.substr(kScheme.size()));
}

std::optional<Refusal> RequestGuard::check(const RequestFacts& facts) const {
  // A foreign Host is how DNS rebinding reaches a loopback server; a foreign
  // Origin is another web page trying to use the user's browser against us.
  if (!is_own_host(facts.host)) return Refusal{403, "host"};
  if (facts.origin && !is_own_origin(*facts.origin)) return Refusal{403, "origin"};
  // Tested after Host and Origin, so a page file skips only the token.
  if (!facts.needs_token) return std::nullopt;
  if (!facts.token) return Refusal{401, "no_token"};
  if (!tokens_equal(token_, *facts.token)) return Refusal{401, "bad_token"};
  return std::nullopt;
}

std::optional<std::string_view> token_from_subprotocols(std::string_view protocols) {
  while (!protocols.empty()) {
    const std::size_t comma = protocols.find(',');
    // Without a comma, find gives npos and substr takes the whole rest.
    const std::string_view item = trim(protocols.substr(0, comma));
    // The result is a view into `protocols`, whose text must outlive it. A bare prefix yields an
    // empty token, not nullopt.
    if (item.starts_with(kTokenProtocolPrefix)) return item.substr(kTokenProtocolPrefix.size());
    if (comma == std::string_view::npos) break;
    protocols.remove_prefix(comma + 1);
  }
  return std::nullopt;
}

}  // namespace vorn::bridge
