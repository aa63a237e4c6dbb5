// Opus in Ogg, one 20 ms packet per frame. Pages close every 50 packets (one
// second) and go to the file at once; every fifth page, and the last, is
// flushed to the disk. A crash therefore leaves a file that plays up to its
// last closed page.
#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "audio/frame.h"
#include "audio/ogg_stream.h"
#include "audio/opus_encoder.h"
#include "audio/recording_file.h"
#include "audio/recording_sink.h"

namespace vorn::audio {

// Every file carries the same stream serial number.
inline constexpr std::uint32_t kRecordingSerial = 0x766F726E;  // "vorn"

// 3 × the look-ahead in 48 kHz units, clamped to what the header can hold.
std::uint16_t opus_pre_skip(int lookahead);

class OggOpusSink final : public RecordingSink {
 public:
  // Creates the encoder, writes the two header pages and flushes them.
  static Result<std::unique_ptr<OggOpusSink>> open(UniqueFd fd);

  Result<void> write(std::span<const std::int16_t> samples) override;
  Result<void> finish() override;

  std::uint16_t pre_skip() const { return pre_skip_; }

 private:
  OggOpusSink(RecordingFile file, OpusFrameEncoder encoder, OggStream stream);

  Result<void> write_headers();
  // Buffers samples and encodes every whole frame.
  Result<void> feed(std::span<const std::int16_t> samples);
  Result<void> feed_zeros(std::uint64_t count);
  Result<void> encode(FrameView frame);
  Result<void> write_packet(std::span<const std::uint8_t> packet, std::uint64_t granule,
                            PacketEnd end);
  Result<void> write_page(PacketEnd end);

  RecordingFile file_;
  OpusFrameEncoder encoder_;
  OggStream stream_;
  Frame buffer_{};
  std::size_t buffered_ = 0;
  // The newest packet waits here so that the last one can carry the end of
  // the stream.
  std::array<std::uint8_t, kMaxOpusPacketBytes> encoded_{};
  std::array<std::uint8_t, kMaxOpusPacketBytes> pending_{};
  std::size_t pending_bytes_ = 0;
  std::uint64_t pending_granule_ = 0;
  std::uint64_t packets_ = 0;
  std::uint16_t pre_skip_ = 0;
  std::uint64_t input_samples_ = 0;
  int packets_on_page_ = 0;
  int pages_since_flush_ = 0;
};

}  // namespace vorn::audio
