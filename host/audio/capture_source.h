// What a capture listens to, as the page names it: "mic", "system", or
// "process:<pid>".
#pragma once

#include <cstdint>
#include <string_view>

#include "audio/audio_error.h"

namespace vorn::audio {

enum class SourceKind { mic, system, process };

struct CaptureSource {
  SourceKind kind = SourceKind::mic;
  std::uint32_t process_id = 0;  // only for SourceKind::process

  bool operator==(const CaptureSource&) const = default;
};

// "process:" takes a decimal unsigned 32-bit id, an optional leading "+",
// and nothing after it. Anything else is "audio.format".
AudioResult<CaptureSource> parse_capture_source(std::string_view text);

}  // namespace vorn::audio
