// Single byte ranges of page file requests: media elements ask for the parts
// of an audio file they play or seek to.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace vorn::bridge {

struct ByteRange {
  std::uint64_t first;
  std::uint64_t last;  // inclusive
};

// The range a "Range: bytes=..." header asks of a file of `size` bytes, with
// an open end cut to `max_length` bytes (a player asks again for the rest).
// nullopt when the header is not one satisfiable range.
std::optional<ByteRange> parse_byte_range(std::string_view header, std::uint64_t size,
                                          std::uint64_t max_length);

}  // namespace vorn::bridge
