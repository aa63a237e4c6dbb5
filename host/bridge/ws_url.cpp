/*
 * Takes a WebSocket address apart into scheme, host, port and target, and checks extra handshake
 * headers before they are used. Parsing first settles the scheme, then refuses unwanted characters
 * in the whole remainder, and only then splits authority from target, so the later steps work on
 * text without line breaks. The header check shares the same character rule for values.
 */
#include "bridge/ws_url.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>

namespace vorn::bridge {

namespace {

bool valid_port(std::string_view port) {
  unsigned value = 0;
  // from_chars accepts neither a sign nor leading spaces, and comparing end with the end of the
  // text refuses trailing characters: "80a" stops after 80. An empty text fails with an error
  // code.
  const auto [end, ec] = std::from_chars(port.data(), port.data() + port.size(), value);
  return ec == std::errc() && end == port.data() + port.size() && value > 0 && value < 65536;
}

bool is_token_char(char c) {
  static constexpr std::string_view kSeparators = "!#$%&'*+-.^_`|~";
  // The cast matters because isalnum is undefined for negative values, which a plain char can hold
  // for bytes from 0x80 up.
  return std::isalnum(static_cast<unsigned char>(c)) != 0 ||
         kSeparators.find(c) != std::string_view::npos;
}

// Tab and bytes from 0x80 up pass; other control characters do not.
bool value_ok(std::string_view value) {
  return std::none_of(value.begin(), value.end(), [](char c) {
    const auto byte = static_cast<unsigned char>(c);
    return byte == '\r' || byte == '\n' || byte == 0 || (byte < 0x20 && byte != '\t') ||
           byte == 0x7F;
  });
}

std::string lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// Split "host[:port]" or "[v6][:port]"; false when malformed.
bool split_authority(std::string_view authority, WsUrl& url) {
  std::string_view port;
  if (authority.starts_with('[')) {
    const std::size_t close = authority.find(']');
    if (close == std::string_view::npos) return false;
    // For "[::1]:9443" the bracket closes at index 4, so the host is the 3 characters "::1" and
    // rest is ":9443".
    url.host = std::string(authority.substr(1, close - 1));
    const std::string_view rest = authority.substr(close + 1);
    if (!rest.empty() && !rest.starts_with(':')) return false;
    if (!rest.empty()) port = rest.substr(1);
  } else {
    const std::size_t colon = authority.rfind(':');
    url.host = std::string(authority.substr(0, colon));
    if (colon != std::string_view::npos) port = authority.substr(colon + 1);
  }
  if (url.host.empty() || (!port.empty() && !valid_port(port))) return false;
  if (authority.find(':') != std::string_view::npos && port.empty()) return false;
  // Reads url.secure, so the caller must set the scheme before splitting the authority.
  url.port = port.empty() ? (url.secure ? "443" : "80") : std::string(port);
  return true;
}

}  // namespace

std::string WsUrl::host_header() const {
  // Only an IPv6 host contains a colon once parsed from brackets, and it needs them back to keep
  // its colons apart from the port's: "::1" with port 9443 gives "[::1]:9443".
  const bool bracket = host.find(':') != std::string::npos;
  std::string header = bracket ? "[" + host + "]" : host;
  if (port != (secure ? "443" : "80")) header += ":" + port;
  return header;
}

std::optional<WsUrl> parse_ws_url(std::string_view url) {
  WsUrl parsed;
  const std::string scheme_end = "://";
  const std::size_t scheme_length = url.find(scheme_end);
  if (scheme_length == std::string_view::npos) return std::nullopt;
  const std::string scheme = lower(url.substr(0, scheme_length));
  if (scheme != "ws" && scheme != "wss") return std::nullopt;
  parsed.secure = scheme == "wss";
  url.remove_prefix(scheme_length + scheme_end.size());
  if (!value_ok(url) || url.find_first_of(" #") != std::string_view::npos) return std::nullopt;
  const std::size_t target_start = url.find_first_of("/?");
  const std::string_view authority = url.substr(0, target_start);
  // The search covers the authority alone, so an @ in the path or query is allowed.
  if (authority.find('@') != std::string_view::npos || !split_authority(authority, parsed)) {
    return std::nullopt;
  }
  parsed.target =
      target_start == std::string_view::npos ? "/" : std::string(url.substr(target_start));
  if (parsed.target.starts_with('?')) parsed.target.insert(0, "/");
  return parsed;
}

bool handshake_headers_ok(const HeaderList& headers) {
  static constexpr std::array<std::string_view, 9> kReserved = {"host",
                                                                "connection",
                                                                "upgrade",
                                                                "sec-websocket-key",
                                                                "sec-websocket-version",
                                                                "sec-websocket-extensions",
                                                                "sec-websocket-accept",
                                                                "content-length",
                                                                "transfer-encoding"};
  return std::all_of(headers.begin(), headers.end(), [](const auto& header) {
    const auto& [name, value] = header;
    // The empty check is needed because all_of is true for an empty name. Names are lowered before
    // the lookup, as the reserved list is lower-case and header names ignore case. An empty header
    // list passes.
    return !name.empty() && std::all_of(name.begin(), name.end(), is_token_char) &&
           value_ok(value) &&
           std::find(kReserved.begin(), kReserved.end(), lower(name)) == kReserved.end();
  });
}

}  // namespace vorn::bridge
