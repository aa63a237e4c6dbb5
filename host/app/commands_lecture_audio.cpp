#include "app/command_bodies.h"
#include "app/services.h"
#include "store/lecture_audio_create.h"
#include "store/lecture_audio_files.h"
#include "store/vault_dir.h"

namespace vorn::commands {

// Each part is registered with the file server so that the page can load it
// by its capability address.
Result<Payload> lecture_audio_files(const CommandContext& c) {
  Json out = Json::array();
  for (const AudioPart& part :
       VORN_TRY(vorn::lecture_audio_files(c.string("vault"), c.string("dir")))) {
    out.push_back({{"path", part.path.string()},
                   {"durationMs", part.duration_ms},
                   {"url", c.services().files.add(part.path)}});
  }
  return out;
}

// The store picks the part's name in the lecture folder and creates it; the
// engine's recorder writes it.
Result<Payload> lecture_audio_start(const CommandContext& c) {
  const auto format_name = c.optional_string("format");
  const audio::RecordingFormat format = VORN_TRY(audio::parse_recording_format(
      format_name ? std::optional<std::string_view>(*format_name) : std::nullopt));
  const auto lecture = VORN_TRY(open_lecture_dir(c.string("vault"), c.string("dir")));
  const AudioFormat file_format =
      format == audio::RecordingFormat::wav ? AudioFormat::wav : AudioFormat::opus;
  auto create_file = [&]() -> Result<UniqueFd> {
    // Its folder gone, the file cannot be created.
    if (!lecture)
      return fail("lecture.write_failed",
                  std::make_error_code(std::errc::no_such_file_or_directory));
    return create_lecture_audio_part(lecture->fd.get(), file_format);
  };
  VORN_TRY(c.services().audio.recording().start(format, create_file, c.channel("errors")));
  return Json(nullptr);
}

Result<Payload> lecture_audio_stop(const CommandContext& c) {
  VORN_TRY(c.services().audio.recording().stop());
  return Json(nullptr);
}

}  // namespace vorn::commands
