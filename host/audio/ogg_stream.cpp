/*
 * Collects packets in a libogg stream and hands back finished pages as bytes. add_packet numbers
 * each packet and queues it, and close_page drains the queue, so nothing comes out until the
 * caller asks.
 */
#include "audio/ogg_stream.h"

#include <ogg/ogg.h>

namespace vorn::audio {

struct OggStream::State {
  ogg_stream_state stream{};
};

void OggStream::Clear::operator()(State* state) const {
  ogg_stream_clear(&state->stream);
  delete state;
}

Result<OggStream> OggStream::create(std::uint32_t serial) {
  auto state = std::make_unique<State>();
  if (ogg_stream_init(&state->stream, static_cast<int>(serial)) != 0) {
    return std::unexpected(Error("ogg"));
  }
  // Clear takes over only after a successful init; until then the plain deleter frees the struct
  // alone.
  return OggStream(std::unique_ptr<State, Clear>(state.release()));
}

Result<void> OggStream::add_packet(std::span<const std::uint8_t> packet, std::int64_t granule,
                                   PacketEnd end) {
  ogg_packet op{};
  // libogg copies the bytes and never writes through this pointer.
  op.packet = const_cast<unsigned char*>(packet.data());
  op.bytes = static_cast<long>(packet.size());
  op.b_o_s = next_packet_ == 0 ? 1 : 0;
  op.e_o_s = end == PacketEnd::end_of_stream ? 1 : 0;
  op.granulepos = granule;
  op.packetno = next_packet_;
  if (ogg_stream_packetin(&state_->stream, &op) != 0) return std::unexpected(Error("ogg"));
  // Advanced only on success, so if the first packet is refused, the next one still begins the
  // stream.
  ++next_packet_;
  return {};
}

std::string OggStream::close_page() {
  std::string bytes;
  ogg_page page{};
  // The page points into libogg's own memory, which later calls reuse, so each pass copies it out.
  while (ogg_stream_flush(&state_->stream, &page) != 0) {
    bytes.append(reinterpret_cast<const char*>(page.header),
                 static_cast<std::size_t>(page.header_len));
    bytes.append(reinterpret_cast<const char*>(page.body), static_cast<std::size_t>(page.body_len));
  }
  return bytes;
}

}  // namespace vorn::audio
