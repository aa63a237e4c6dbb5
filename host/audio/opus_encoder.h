// libopus, wrapped once: the encoder the recorder uses, fixed to 16 kHz mono
// voice at 24 kbit/s, one 20 ms frame per packet.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

#include "audio/frame.h"
#include "core/error.h"

struct OpusEncoder;

namespace vorn::audio {

// The largest packet a 20 ms frame can become.
inline constexpr std::size_t kMaxOpusPacketBytes = 1275;

using OpusPacketBuffer = std::span<std::uint8_t, kMaxOpusPacketBytes>;

class OpusFrameEncoder {
 public:
  // Fails with the text "opus" when libopus refuses the settings.
  static Result<OpusFrameEncoder> create();

  // Samples (at 16 kHz) the encoder holds back before its output begins.
  int lookahead() const { return lookahead_; }

  // Encodes one frame into `packet` and returns the packet's length; an
  // encoder error gives the text "opus".
  Result<std::size_t> encode(FrameView frame, OpusPacketBuffer packet);

 private:
  struct Destroy {
    void operator()(::OpusEncoder* encoder) const;
  };

  OpusFrameEncoder(std::unique_ptr<::OpusEncoder, Destroy> handle, int lookahead)
      : handle_(std::move(handle)), lookahead_(lookahead) {}

  std::unique_ptr<::OpusEncoder, Destroy> handle_;
  int lookahead_ = 0;
};

}  // namespace vorn::audio
