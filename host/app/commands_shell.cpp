/*
 * Serves requests for the folder dialog, the version, event relaying and outgoing WebSocket
 * connections. shell_ws_connect opens a connection whose events go to the caller's channel;
 * sending and closing then address a connection by id. Malformed frames and close codes are
 * refused before the hub is called.
 */
#include <limits>

#include "app/app_version.h"
#include "app/command_bodies.h"
#include "app/services.h"
#include "bridge/base64.h"

namespace vorn::commands {

namespace {

// Only the captions window's own events may be relayed: a page must not be
// able to fake a hotkey or a quit request.
constexpr std::string_view kRelayedEventPrefix = "vorn:float:";

}  // namespace

Result<Payload> shell_pick_folder(const CommandContext& c) {
  const auto folder = VORN_TRY(c.services().shell.pick_folder(
      c.optional_string("title").value_or(""), c.optional_string("start")));
  return folder ? Json(*folder) : Json(nullptr);
}

Result<Payload> shell_app_version(const CommandContext&) { return Json(app_version()); }

Result<Payload> shell_emit(const CommandContext& c) {
  const std::string event = c.string("event");
  // "vorn:float:x" passes, while "vorn:quit" is refused before anything is emitted.
  if (!event.starts_with(kRelayedEventPrefix)) return fail("shell.event_not_allowed");
  c.services().sockets.emit(event, c.json("payload"));
  return Json(nullptr);
}

Result<Payload> shell_ws_connect(const CommandContext& c) {
  return Json(VORN_TRY(c.services().websockets.connect(c.string("url"), c.string_pairs("headers"),
                                                       c.channel("channel"))));
}

Result<Payload> shell_ws_send(const CommandContext& c) {
  const auto text = c.optional_string("text");
  const auto base64 = c.optional_string("base64");
  // Exactly one of the two must be given: with both or neither the two sides are equal and the
  // frame is refused.
  if (text.has_value() == base64.has_value()) return fail("ws.bad_frame");
  bridge::WsClientHub& hub = c.services().websockets;
  if (text) {
    // The flag tells the hub whether the frame is binary.
    VORN_TRY(hub.send(c.string("id"), false, *text));
    return Json(nullptr);
  }
  auto bytes = bridge::decode_base64(*base64);
  if (!bytes) return fail("ws.bad_frame");
  VORN_TRY(hub.send(c.string("id"), true, std::move(*bytes)));
  return Json(nullptr);
}

Result<Payload> shell_ws_close(const CommandContext& c) {
  const std::uint64_t code = c.uint("code");
  // Checked before narrowing: 65535 still fits, but 65536 would turn into 0 in the cast.
  if (code > std::numeric_limits<std::uint16_t>::max()) return fail("ws.bad_frame");
  VORN_TRY(c.services().websockets.close(c.string("id"), static_cast<std::uint16_t>(code),
                                         c.string("reason")));
  return Json(nullptr);
}

}  // namespace vorn::commands
