/*
 * Builds the commands that let a page pick a folder, read the app version and emit events, and
 * appends them to the websocket commands. Picking a folder runs as blocking, the other two as
 * direct. The handlers keep references to the shell and the event sink, so both must outlive the
 * returned list.
 */
#include "app/command_table.h"
#include "app/websocket_facilities.h"

namespace vorn {

namespace {

// Only the captions window's own events may be relayed: a page must not be
// able to fake a hotkey or a quit request.
constexpr std::string_view kRelayedEventPrefix = "vorn:float:";

}  // namespace

std::vector<CommandSpec> shell_facilities(const Services& services) {
  shell::Shell& shell = services.shell;
  bridge::EventSink& events = services.events;
  std::vector<CommandSpec> facilities = websocket_facilities(services);
  std::vector<CommandSpec> window_facilities = {
      {"shell_pick_folder",
       {{"title", ArgType::optional_string}, {"start", ArgType::optional_string}},
       RunMode::blocking,
       [&shell](const CommandContext& c) -> Result<Payload> {
         const auto folder = VORN_TRY(shell.pick_folder(c.optional_string("title").value_or(""),
                                                        c.optional_string("start")));
         // No folder is an ordinary answer and becomes JSON null, not an error.
         return folder ? Json(*folder) : Json(nullptr);
       }},
      {"shell_app_version",
       {},
       RunMode::direct,
       [](const CommandContext&) -> Result<Payload> { return Json(VORN_VERSION); }},
      {"shell_emit",
       {{"event", ArgType::string}, {"payload", ArgType::any}},
       RunMode::direct,
       [&events](const CommandContext& c) -> Result<Payload> {
         const std::string event = c.string("event");
         // Checked before anything is emitted: "vorn:float:x" passes, while "vorn:test" fails with
         // an error code.
         if (!event.starts_with(kRelayedEventPrefix)) return fail("shell.event_not_allowed");
         events.emit(event, c.json("payload"));
         return Json(nullptr);
       }},
  };
  // Moved one by one behind the websocket commands, which stay first.
  for (auto& spec : window_facilities) facilities.push_back(std::move(spec));
  return facilities;
}

}  // namespace vorn
