// The level shown beside the live captions: the loudest frame since the last
// message, sent 30 times per second of audio.
#pragma once

#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "audio/frame.h"

namespace vorn::audio {

class LevelMeter {
 public:
  // The level to send after this frame, if one is due: the highest frame rms
  // (0 to 1) since the previous message.
  std::optional<float> on_frame(FrameView frame);

 private:
  float held_ = 0.0F;
  float clock_ms_ = 0.0F;  // audio time since the last message
};

// The level as JSON text: the fewest digits that read back as the same float
// ("0.25", "0.05426191"), or "null" when not finite.
std::string level_text(float level);

// The same number for a channel message: the double nearest to that text, so
// the page reads exactly the value of the text, never the float's binary tail
// (0.05426191F widened is 0.054261910170316696). The JSON writer prints it
// back as that text except in about 0.1% of levels, where its Grisu2 falls
// back to 17 digits of the same double.
nlohmann::json level_message(float level);

}  // namespace vorn::audio
