/*
 * Turns 16 kHz samples into an Ogg Opus file. Samples gather in buffer_ until a frame is full,
 * encode makes it a packet, and that packet waits in pending_ until the next one is encoded, since
 * only then is it known not to be the last. write_packet and write_page then pass it to the stream
 * and the file. finish must be the last call: it pads the audio and sends the held packet with the
 * end mark.
 */
#include "audio/ogg_opus_sink.h"

#include <algorithm>
#include <limits>
#include <string>

namespace vorn::audio {

namespace {

// Opus granule positions count 48 kHz samples: three per 16 kHz sample.
constexpr std::uint64_t kGranulePerSample = 3;
constexpr std::uint64_t kGranulePerPacket = kGranulePerSample * kFrameSamples;
constexpr int kPacketsPerPage = 50;
constexpr int kPagesPerFlush = 5;

// Lowest byte first: 312 in two bytes gives 0x38 0x01. bytes must not exceed 4, the width of
// value.
void put_le(std::string& out, std::uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

std::string opus_head(std::uint16_t pre_skip) {
  std::string head = "OpusHead";
  head.push_back(1);  // version
  head.push_back(1);  // channels
  put_le(head, pre_skip, 2);
  put_le(head, kFrameRate, 4);
  put_le(head, 0, 2);  // output gain
  head.push_back(0);   // channel mapping family
  return head;
}

std::string opus_tags() {
  const std::string vendor = "vorn";
  std::string tags = "OpusTags";
  put_le(tags, static_cast<std::uint32_t>(vendor.size()), 4);
  tags += vendor;
  put_le(tags, 0, 4);  // user comments
  return tags;
}

// The span borrows the string, so a temporary passed here must be used up within the same full
// expression.
std::span<const std::uint8_t> bytes_of(const std::string& text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

}  // namespace

std::uint16_t opus_pre_skip(int lookahead) {
  // Without this a negative look-ahead would wrap to a huge unsigned number and come out as 65535.
  if (lookahead < 1) return 0;
  const std::uint64_t pre_skip = kGranulePerSample * static_cast<std::uint64_t>(lookahead);
  return static_cast<std::uint16_t>(
      std::min<std::uint64_t>(pre_skip, std::numeric_limits<std::uint16_t>::max()));
}

// pre_skip_ reads the member encoder_, as the parameter is already moved from, so encoder_ must
// stay declared before pre_skip_.
OggOpusSink::OggOpusSink(RecordingFile file, OpusFrameEncoder encoder, OggStream stream)
    : file_(std::move(file)),
      encoder_(std::move(encoder)),
      stream_(std::move(stream)),
      pre_skip_(opus_pre_skip(encoder_.lookahead())) {}

Result<std::unique_ptr<OggOpusSink>> OggOpusSink::open(UniqueFd fd) {
  RecordingFile file(std::move(fd));
  auto encoder = VORN_TRY(OpusFrameEncoder::create());
  auto stream = VORN_TRY(OggStream::create(kRecordingSerial));
  std::unique_ptr<OggOpusSink> sink(
      new OggOpusSink(std::move(file), std::move(encoder), std::move(stream)));
  VORN_TRY(sink->write_headers());
  return sink;
}

// Each header alone on its own page, granule 0, as players expect.
Result<void> OggOpusSink::write_headers() {
  VORN_TRY(stream_.add_packet(bytes_of(opus_head(pre_skip_)), 0, PacketEnd::more_follow));
  VORN_TRY(file_.append(bytes_of(stream_.close_page())));
  VORN_TRY(stream_.add_packet(bytes_of(opus_tags()), 0, PacketEnd::more_follow));
  VORN_TRY(file_.append(bytes_of(stream_.close_page())));
  return file_.sync();
}

Result<void> OggOpusSink::write(std::span<const std::int16_t> samples) {
  // Counted here and not in feed, because padding zeros pass through feed too and must not move
  // the end that finish works out.
  input_samples_ += samples.size();
  return feed(samples);
}

Result<void> OggOpusSink::feed(std::span<const std::int16_t> samples) {
  while (!samples.empty()) {
    const std::size_t take = std::min(kFrameSamples - buffered_, samples.size());
    std::copy_n(samples.begin(), take, buffer_.begin() + static_cast<std::ptrdiff_t>(buffered_));
    buffered_ += take;
    samples = samples.subspan(take);
    if (buffered_ < kFrameSamples) break;
    buffered_ = 0;
    VORN_TRY(encode(buffer_));
  }
  return {};
}

Result<void> OggOpusSink::feed_zeros(std::uint64_t count) {
  static constexpr Frame kSilence{};
  while (count > 0) {
    const std::size_t piece = std::min<std::uint64_t>(count, kFrameSamples);
    VORN_TRY(feed(std::span(kSilence).first(piece)));
    count -= piece;
  }
  return {};
}

Result<void> OggOpusSink::encode(FrameView frame) {
  // Encoded into a buffer of its own, because pending_ still holds the previous packet until it is
  // written below.
  const std::size_t length = VORN_TRY(encoder_.encode(frame, encoded_));
  // Every packet but the first finds its predecessor still held back.
  if (packets_++ > 0) {
    VORN_TRY(write_packet(std::span(pending_).first(pending_bytes_), pending_granule_,
                          PacketEnd::more_follow));
  }
  std::copy_n(encoded_.begin(), length, pending_.begin());
  pending_bytes_ = length;
  // A granule marks where its packet ends: 3 × 320 = 960 for the first, 1920 for the second.
  pending_granule_ = packets_ * kGranulePerPacket;
  return {};
}

Result<void> OggOpusSink::write_packet(std::span<const std::uint8_t> packet, std::uint64_t granule,
                                       PacketEnd end) {
  ++packets_on_page_;
  VORN_TRY(stream_.add_packet(packet, static_cast<std::int64_t>(granule), end));
  if (end == PacketEnd::more_follow && packets_on_page_ < kPacketsPerPage) return {};
  return write_page(end);
}

Result<void> OggOpusSink::write_page(PacketEnd end) {
  VORN_TRY(file_.append(bytes_of(stream_.close_page())));
  packets_on_page_ = 0;
  // Five pages of 50 packets make one sync per 5 seconds of audio; the header pages are not
  // counted.
  if (++pages_since_flush_ < kPagesPerFlush && end == PacketEnd::more_follow) return {};
  pages_since_flush_ = 0;
  return file_.sync();
}

Result<void> OggOpusSink::finish() {
  // The encoder's look-ahead delays its output, so zeros run through until
  // the packets cover every recorded sample past the pre-skip.
  const std::uint64_t target = pre_skip_ + kGranulePerSample * input_samples_;
  const std::uint64_t covered = packets_ * kGranulePerPacket + kGranulePerSample * buffered_;
  // With one recorded sample and a pre-skip of 312, target is 315 and covered is 3, so 104 zeros
  // follow here and 215 more fill the frame.
  if (covered < target) {
    VORN_TRY(feed_zeros((target - covered + kGranulePerSample - 1) / kGranulePerSample));
  }
  if (buffered_ > 0) VORN_TRY(feed_zeros(kFrameSamples - buffered_));
  // Reached only if the pre-skip is 0 as well; otherwise the zeros above have already made a
  // packet.
  if (packets_ == 0) {
    // Nothing was recorded: one silent packet still makes a valid stream.
    VORN_TRY(encode(Frame{}));
    return write_packet(std::span(pending_).first(pending_bytes_), pre_skip_,
                        PacketEnd::end_of_stream);
  }
  // The end may fall inside the last packet: for one sample the granule is 315 rather than 960,
  // which tells players to trim the padding.
  return write_packet(std::span(pending_).first(pending_bytes_), std::min(target, pending_granule_),
                      PacketEnd::end_of_stream);
}

}  // namespace vorn::audio
