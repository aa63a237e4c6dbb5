/*
 * Hands each frame to storage and the page, while the detector and the meter carry state between
 * frames and give a message only when one is due.
 */
#include "audio/frame_sink.h"

#include <nlohmann/json.hpp>

namespace vorn::audio {

std::array<std::uint8_t, kFrameSamples * 2> frame_bytes(FrameView frame) {
  std::array<std::uint8_t, kFrameSamples * 2> bytes{};
  // Sample i fills bytes 2i and 2i + 1, so sample 319 ends at byte 639.
  for (std::size_t i = 0; i < frame.size(); ++i) put_pcm_le16(&bytes[2 * i], frame[i]);
  return bytes;
}

EngineFrameSink::EngineFrameSink(RecordingTap& tap, AudioRing& ring, const VadModel& model,
                                 const CaptureChannels& channels)
    : tap_(tap),
      ring_(ring),
      detector_(model),
      frames_(channels.frames),
      speech_(channels.speech),
      levels_(channels.levels) {}

void EngineFrameSink::on_frame(FrameView frame) {
  tap_.hand_off(frame);
  ring_.write(frame);
  if (frames_) frames_->post_binary(frame_bytes(frame));
  // The detector sees every frame even without a speech channel; only the post depends on one.
  if (auto change = detector_.push_frame(frame); change && speech_) {
    speech_->post({{"speaking", change->speaking}, {"tMs", change->t_ms}});
  }
  if (auto level = meter_.on_frame(frame); level && levels_) {
    levels_->post(level_message(*level));
  }
}

}  // namespace vorn::audio
