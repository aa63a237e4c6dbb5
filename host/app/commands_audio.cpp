#include "app/arg_shapes.h"
#include "app/command_parts.h"

namespace vorn {

using enum ArgType;
using enum RunMode;

std::vector<CommandSpec> audio_commands() {
  constexpr std::string_view kAudio = "audio.not_implemented";
  constexpr std::string_view kMedia = "media.not_implemented";
  constexpr std::string_view kEar = "ear.not_implemented";
  const ArgSpec id{"id", string};
  return {
      not_built("audio_capabilities", {}, direct, kAudio),
      not_built("audio_list_devices", {{"source", string}}, direct, kAudio),
      not_built("audio_start",
                {{"source", string},
                 {"deviceId", optional_string},
                 {"frames", channel},
                 {"levels", channel},
                 {"errors", channel},
                 {"speech", channel}},
                direct, kAudio),
      not_built("audio_stop", {}, direct, kAudio),
      not_built("audio_drain_ring", {{"ms", uint}}, direct, kAudio),
      not_built("lecture_audio_start", {kVault, kDir, {"format", string}, {"errors", channel}},
                blocking, kAudio),
      not_built("lecture_audio_stop", {}, blocking, kAudio),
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
}

}  // namespace vorn
