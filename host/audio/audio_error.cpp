/*
 * Maps each failure kind to a fixed code, which text() extends for the log and to_command_error()
 * passes on alone.
 */
#include "audio/audio_error.h"

namespace vorn::audio {

std::string_view AudioError::code() const {
  switch (kind) {
    case AudioErrorKind::format:
      return "audio.format";
    case AudioErrorKind::device:
      return "audio.device";
    case AudioErrorKind::unsupported:
      return "audio.unsupported";
    case AudioErrorKind::backend:
      return "audio.backend";
    case AudioErrorKind::already_running:
      return "audio.already_running";
  }
  // Reached only by a value outside the enumerators; with no default case, compilers can warn
  // about an unhandled kind.
  return "audio.backend";
}

std::string AudioError::text() const {
  std::string text(code());
  if (kind == AudioErrorKind::already_running) return text;
  text += ": ";
  text += detail;
  return text;
}

Error to_command_error(const AudioError& error) { return Error(std::string(error.code())); }

}  // namespace vorn::audio
