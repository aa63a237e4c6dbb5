/*
 * Checks address parsing through a table of accepted and refused inputs, and the header rules
 * through single calls. Accepted addresses are also turned back into a Host header, so parsing and
 * formatting are tested against each other.
 */
#include "bridge/ws_url.h"

#include <gtest/gtest.h>

namespace vorn::bridge {
namespace {

TEST(WsUrlTest, ParsesWebSocketAddressesOnly) {
  struct Case {
    std::string_view url;
    // In order: secure, host, port, target and Host header; nullopt means the address must be
    // refused.
    std::optional<std::tuple<bool, std::string, std::string, std::string, std::string>> expected;
  };
  const Case cases[] = {
      {"wss://api.example.com/v1/listen?model=x",
       std::tuple{true, "api.example.com", "443", "/v1/listen?model=x", "api.example.com"}},
      {"ws://127.0.0.1:8080", std::tuple{false, "127.0.0.1", "8080", "/", "127.0.0.1:8080"}},
      {"WS://host?x=1", std::tuple{false, "host", "80", "/?x=1", "host"}},
      {"wss://[::1]:9443/a", std::tuple{true, "::1", "9443", "/a", "[::1]:9443"}},
      {"wss://host:443/", std::tuple{true, "host", "443", "/", "host"}},
      {"https://host/", std::nullopt},
      {"ws://user:pw@host/", std::nullopt},
      {"ws://host:0/", std::nullopt},
      {"ws://host:99999/", std::nullopt},
      {"ws://host:/", std::nullopt},
      {"ws:///path", std::nullopt},
      {"ws://host/a b", std::nullopt},
      {"ws://host/a#frag", std::nullopt},
      {"ws://host/a\r\nX: y", std::nullopt},
  };
  for (const auto& c : cases) {
    const auto url = parse_ws_url(c.url);
    // ASSERT rather than EXPECT, because the lines below dereference the expected value; a
    // mismatch ends the test before they could read an empty optional.
    ASSERT_EQ(url.has_value(), c.expected.has_value()) << c.url;
    if (!url) continue;
    const auto& [secure, host, port, target, host_header] = *c.expected;
    EXPECT_EQ(url->secure, secure) << c.url;
    EXPECT_EQ(url->host, host) << c.url;
    EXPECT_EQ(url->port, port) << c.url;
    EXPECT_EQ(url->target, target) << c.url;
    EXPECT_EQ(url->host_header(), host_header) << c.url;
  }
}

TEST(WsUrlTest, HandshakeHeadersAreWellFormedAndCannotTakeOverTheHandshake) {
  // The subprotocol is not reserved, so a caller may choose it, unlike the key or the version.
  EXPECT_TRUE(handshake_headers_ok(
      {{"Authorization", "Token abc"}, {"Sec-WebSocket-Protocol", "token, x"}}));
  EXPECT_TRUE(handshake_headers_ok({}));
  EXPECT_FALSE(handshake_headers_ok({{"Host", "evil"}}));
  EXPECT_FALSE(handshake_headers_ok({{"sec-websocket-key", "x"}}));
  // A line break in a value would start a new header line in the handshake.
  EXPECT_FALSE(handshake_headers_ok({{"X-Ok", "a\r\nInjected: 1"}}));
  // A space is not a token character, so the name is refused even though its value is fine.
  EXPECT_FALSE(handshake_headers_ok({{"Bad Name", "x"}}));
  EXPECT_FALSE(handshake_headers_ok({{"", "x"}}));
}

}  // namespace
}  // namespace vorn::bridge
