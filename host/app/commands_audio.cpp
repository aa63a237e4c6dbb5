#include "app/arg_shapes.h"
#include "app/command_parts.h"

namespace vorn {

using enum ArgType;
using enum RunMode;

namespace {

Json device_json(const audio::DeviceEntry& device) {
  return {{"id", device.id}, {"name", device.name}, {"isDefault", device.is_default}};
}

// The capture commands: they wait on the audio server or the capture thread,
// so they run on the blocking pool rather than a network thread.
std::vector<CommandSpec> capture_commands(AudioEngine& engine) {
  return {
      {"audio_capabilities",
       {},
       direct,
       [&engine](const CommandContext&) -> Result<Payload> {
         const audio::CaptureCapabilities caps = engine.capabilities();
         return Json{{"systemLoopback", caps.system_loopback},
                     {"processLoopback", caps.process_loopback},
                     {"rawMicMode", caps.raw_mic_mode}};
       }},
      {"audio_list_devices",
       {{"source", string}},
       blocking,
       [&engine](const CommandContext& args) -> Result<Payload> {
         auto devices = engine.list_devices(args.string("source"));
         if (!devices) return std::unexpected(audio::to_command_error(devices.error()));
         Json list = Json::array();
         for (const auto& device : *devices) list.push_back(device_json(device));
         return list;
       }},
      {"audio_start",
       {{"source", string},
        {"deviceId", optional_string},
        {"frames", channel},
        {"levels", channel},
        {"errors", channel},
        {"speech", channel}},
       blocking,
       [&engine](const CommandContext& args) -> Result<Payload> {
         auto started = engine.start(args.string("source"), args.optional_string("deviceId"),
                                     {args.channel("frames"), args.channel("levels"),
                                      args.channel("errors"), args.channel("speech")});
         if (!started) return std::unexpected(audio::to_command_error(started.error()));
         return Json(nullptr);
       }},
      {"audio_stop",
       {},
       blocking,
       [&engine](const CommandContext&) -> Result<Payload> {
         engine.stop();
         return Json(nullptr);
       }},
      {"audio_drain_ring",
       {{"ms", uint}},
       direct,
       [&engine](const CommandContext& args) -> Result<Payload> {
         return Bytes{engine.drain_ring(args.uint("ms"))};
       }},
  };
}

std::vector<CommandSpec> recording_commands(AudioEngine& engine) {
  return {
      {"lecture_audio_start",
       {kVault, kDir, {"format", optional_string}, {"errors", channel}},
       blocking,
       [&engine](const CommandContext& args) -> Result<Payload> {
         const auto format = args.optional_string("format");
         VORN_TRY(engine.recording().start(
             args.string("vault"), args.string("dir"),
             format ? std::optional<std::string_view>(*format) : std::nullopt,
             args.channel("errors")));
         return Json(nullptr);
       },
       std::nullopt,
       "lecture.write_failed"},
      {"lecture_audio_stop",
       {},
       blocking,
       [&engine](const CommandContext&) -> Result<Payload> {
         VORN_TRY(engine.recording().stop());
         return Json(nullptr);
       },
       std::nullopt,
       "lecture.write_failed"},
  };
}

}  // namespace

std::vector<CommandSpec> audio_commands(const Services& services) {
  constexpr std::string_view kMedia = "media.not_implemented";
  constexpr std::string_view kEar = "ear.not_implemented";
  const ArgSpec id{"id", string};
  std::vector<CommandSpec> commands = capture_commands(services.audio);
  for (auto& spec : recording_commands(services.audio)) commands.push_back(std::move(spec));
  std::vector<CommandSpec> not_yet{
      not_built("media_stage", {}, blocking, kMedia, media_stage_shape()),
      not_built("media_probe", {id}, blocking, kMedia),
      not_built("media_decode", {id, kVault, kDir, {"progress", channel}}, blocking, kMedia),
      not_built("media_cancel", {id}, direct, kMedia),
      not_built("media_pcm", {id, {"fromMs", uint}, {"toMs", uint}}, blocking, kMedia),
      not_built("media_release", {id}, blocking, kMedia),
      not_built("ear_voices", {}, blocking, kEar),
      not_built("ear_synthesize",
                {{"text", string}, {"voiceId", optional_string}, {"rate", number}}, blocking, kEar),
      not_built("ear_play", {}, blocking, kEar, ear_play_shape()),
      not_built("ear_stop", {{"epoch", optional_uint}}, direct, kEar),
      not_built("ear_cache_get", {{"key", string}}, blocking, kEar),
      not_built("ear_cache_put", {}, blocking, kEar, ear_cache_put_shape()),
      not_built("ear_cache_retain", {{"keys", string_array}}, blocking, kEar),
  };
  for (auto& spec : not_yet) commands.push_back(std::move(spec));
  return commands;
}

}  // namespace vorn
