// The voice detector's weights as the build embeds them: the blob extracted
// from the Silero VAD v5 model (its 16 kHz branch), little-endian float32.
#pragma once

#include <cstddef>
#include <span>

namespace vorn::audio {

std::span<const std::byte> embedded_vad_weights();

}  // namespace vorn::audio
