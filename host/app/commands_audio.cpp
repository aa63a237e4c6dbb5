/*
 * Connects the audio commands to the audio service: each body reads its arguments, calls the
 * service and turns the result into JSON or raw bytes. Service errors from listing and starting
 * pass through audio::to_command_error, so the caller gets command errors.
 */
#include "app/command_bodies.h"
#include "app/services.h"

namespace vorn::commands {

namespace {

Json device_json(const audio::DeviceEntry& device) {
  return {{"id", device.id}, {"name", device.name}, {"isDefault", device.is_default}};
}

// The id is the process number with a prefix: 4242 gives "process:4242", while pid stays the bare
// number. An empty icon becomes null rather than an empty string.
Json program_json(const audio::ProgramEntry& program) {
  return {{"id", "process:" + std::to_string(program.process_id)},
          {"pid", program.process_id},
          {"name", program.name},
          {"icon", program.icon.empty() ? Json(nullptr) : Json(program.icon)}};
}

}  // namespace

Result<Payload> audio_capabilities(const CommandContext& c) {
  const audio::CaptureCapabilities caps = c.services().audio.capabilities();
  return Json{{"systemLoopback", caps.system_loopback},
              {"processLoopback", caps.process_loopback},
              {"rawMicMode", caps.raw_mic_mode}};
}

Result<Payload> audio_list_devices(const CommandContext& c) {
  auto devices = c.services().audio.list_devices(c.string("source"));
  if (!devices) return std::unexpected(audio::to_command_error(devices.error()));
  // Starting from an array makes an empty result [] instead of null.
  Json list = Json::array();
  for (const auto& device : *devices) list.push_back(device_json(device));
  return list;
}

Result<Payload> audio_list_programs(const CommandContext& c) {
  auto programs = c.services().audio.list_programs();
  if (!programs) return std::unexpected(audio::to_command_error(programs.error()));
  Json list = Json::array();
  for (const auto& program : *programs) list.push_back(program_json(program));
  return list;
}

Result<Payload> audio_start(const CommandContext& c) {
  // The channels are passed by position, so their order must match the service's parameter type.
  // Each is a shared pointer, and channel() gives null for a key it does not find.
  auto started = c.services().audio.start(
      c.string("source"), c.optional_string("deviceId"),
      {c.channel("frames"), c.channel("levels"), c.channel("errors"), c.channel("speech")});
  if (!started) return std::unexpected(audio::to_command_error(started.error()));
  return Json(nullptr);
}

Result<Payload> audio_stop(const CommandContext& c) {
  c.services().audio.stop();
  return Json(nullptr);
}

Result<Payload> audio_drain_ring(const CommandContext& c) {
  // Wrapping the data in Bytes sends it raw, without JSON encoding.
  return Bytes{c.services().audio.drain_ring(c.uint("ms"))};
}

}  // namespace vorn::commands
