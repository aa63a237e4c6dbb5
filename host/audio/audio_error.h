// Failures of the audio path: a kind with its bridge code, plus a detail that
// only the log sees.
#pragma once

#include <expected>
#include <string>
#include <string_view>

#include "core/error.h"

namespace vorn::audio {

enum class AudioErrorKind { format, device, unsupported, backend, already_running };

struct AudioError {
  AudioErrorKind kind;
  std::string detail;

  std::string_view code() const;
  // "code: detail"; the already-running kind is its code alone.
  std::string text() const;
};

template <typename T>
using AudioResult = std::expected<T, AudioError>;

inline std::unexpected<AudioError> audio_fail(AudioErrorKind kind, std::string detail = {}) {
  return std::unexpected(AudioError{kind, std::move(detail)});
}

// Commands answer the code alone; the detail stays in the log.
Error to_command_error(const AudioError& error);

}  // namespace vorn::audio
