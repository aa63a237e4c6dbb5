// libogg, wrapped once: one logical stream whose pages close only when the
// writer says so, so that page boundaries follow the recording's own rules
// rather than libogg's size heuristics.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "core/error.h"

namespace vorn::audio {

enum class PacketEnd { more_follow, end_of_stream };

class OggStream {
 public:
  // Fails with the text "ogg" when libogg cannot set up the stream.
  static Result<OggStream> create(std::uint32_t serial);

  // Puts a packet on the open page; the first packet of the stream begins it.
  Result<void> add_packet(std::span<const std::uint8_t> packet, std::int64_t granule,
                          PacketEnd end);

  // Closes the open page and returns its bytes, checksum included. A page
  // holds at most 255 segments, so packets that need more come out as
  // several pages; with nothing open the result is empty.
  std::string close_page();

 private:
  struct State;
  struct Clear {
    void operator()(State* state) const;
  };

  explicit OggStream(std::unique_ptr<State, Clear> state) : state_(std::move(state)) {}

  std::unique_ptr<State, Clear> state_;
  std::int64_t next_packet_ = 0;
};

}  // namespace vorn::audio
