/*
 * Turns the page's three WebSocket commands into calls on the one hub held by the services.
 * Connecting answers with what the hub returns, while sending and closing answer null on success.
 * Malformed frames and close codes are refused here with ws.bad_frame, before the hub is called.
 */
#include "app/websocket_facilities.h"

#include <limits>

#include "bridge/base64.h"

namespace vorn {

namespace {

Result<Payload> connect(bridge::WsClientHub& hub, const CommandContext& c) {
  return Json(
      VORN_TRY(hub.connect(c.string("url"), c.string_pairs("headers"), c.channel("channel"))));
}

Result<Payload> send(bridge::WsClientHub& hub, const CommandContext& c) {
  const auto text = c.optional_string("text");
  const auto base64 = c.optional_string("base64");
  // Exactly one of the two must be present: both or neither is refused. An empty string counts as
  // present, so an empty text frame passes.
  if (text.has_value() == base64.has_value()) return fail("ws.bad_frame");
  if (text) {
    VORN_TRY(hub.send(c.string("id"), false, *text));
    return Json(nullptr);
  }
  auto bytes = bridge::decode_base64(*base64);
  if (!bytes) return fail("ws.bad_frame");
  VORN_TRY(hub.send(c.string("id"), true, std::move(*bytes)));
  return Json(nullptr);
}

Result<Payload> close(bridge::WsClientHub& hub, const CommandContext& c) {
  const std::uint64_t code = c.uint("code");
  // Checked before the cast, which would otherwise wrap: 66536 would become 1000.
  if (code > std::numeric_limits<std::uint16_t>::max()) return fail("ws.bad_frame");
  VORN_TRY(hub.close(c.string("id"), static_cast<std::uint16_t>(code), c.string("reason")));
  return Json(nullptr);
}

}  // namespace

std::vector<CommandSpec> websocket_facilities(const Services& services) {
  // The handlers below keep this reference, so the hub must outlive the returned specs.
  bridge::WsClientHub& hub = services.websockets;
  return {
      // Waits for the handshake, so it runs on a worker.
      {"shell_ws_connect",
       {{"url", ArgType::string},
        {"headers", ArgType::string_pairs},
        {"channel", ArgType::channel}},
       RunMode::blocking,
       [&hub](const CommandContext& c) { return connect(hub, c); }},
      {"shell_ws_send",
       {{"id", ArgType::string},
        {"text", ArgType::optional_string},
        {"base64", ArgType::optional_string}},
       RunMode::direct,
       [&hub](const CommandContext& c) { return send(hub, c); }},
      {"shell_ws_close",
       {{"id", ArgType::string}, {"code", ArgType::uint}, {"reason", ArgType::string}},
       RunMode::direct,
       [&hub](const CommandContext& c) { return close(hub, c); }},
  };
}

}  // namespace vorn
