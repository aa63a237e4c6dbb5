/*
 * Owns a libopus encoder and turns one frame at a time into one packet. create sets the bitrate
 * and reads the look-ahead once; encode then keeps using the same handle, whose state runs from
 * frame to frame, so frames must come in order.
 */
#include "audio/opus_encoder.h"

#include <opus/opus.h>

namespace vorn::audio {

namespace {

// In bits per second: 24000 × 0.02 s / 8 averages 60 bytes a packet.
constexpr int kBitrate = 24000;

std::unexpected<Error> opus_failure() { return std::unexpected(Error("opus")); }

}  // namespace

void OpusFrameEncoder::Destroy::operator()(::OpusEncoder* encoder) const {
  opus_encoder_destroy(encoder);
}

Result<OpusFrameEncoder> OpusFrameEncoder::create() {
  int status = OPUS_OK;
  std::unique_ptr<::OpusEncoder, Destroy> handle(
      opus_encoder_create(static_cast<opus_int32>(kFrameRate), 1, OPUS_APPLICATION_VOIP, &status));
  if (status != OPUS_OK || !handle) return opus_failure();
  if (opus_encoder_ctl(handle.get(), OPUS_SET_BITRATE(kBitrate)) != OPUS_OK) return opus_failure();
  opus_int32 lookahead = 0;
  if (opus_encoder_ctl(handle.get(), OPUS_GET_LOOKAHEAD(&lookahead)) != OPUS_OK) {
    return opus_failure();
  }
  return OpusFrameEncoder(std::move(handle), static_cast<int>(lookahead));
}

Result<std::size_t> OpusFrameEncoder::encode(FrameView frame, OpusPacketBuffer packet) {
  const opus_int32 length = opus_encode(handle_.get(), frame.data(), static_cast<int>(frame.size()),
                                        packet.data(), static_cast<opus_int32>(packet.size()));
  // Negative lengths are error codes and must be caught before the cast makes them huge sizes.
  if (length < 0) return opus_failure();
  return static_cast<std::size_t>(length);
}

}  // namespace vorn::audio
