/*
 * Turns a range header into inclusive first and last offsets, clamped to the file and to the
 * length limit. Malformed, multiple and unsatisfiable ranges all give the same nullopt, so a
 * caller cannot tell them apart.
 */
#include "bridge/byte_range.h"

#include <algorithm>
#include <charconv>

namespace vorn::bridge {

namespace {

std::optional<std::uint64_t> parse_number(std::string_view text) {
  std::uint64_t value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The digits must fill the whole text: "5x", a sign or a value beyond 64 bits is refused.
  if (ec != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
  return value;
}

}  // namespace

std::optional<ByteRange> parse_byte_range(std::string_view header, std::uint64_t size,
                                          std::uint64_t max_length) {
  constexpr std::string_view kUnit = "bytes=";
  if (!header.starts_with(kUnit) || size == 0 || max_length == 0) return std::nullopt;
  header.remove_prefix(kUnit.size());
  const std::size_t dash = header.find('-');
  if (dash == std::string_view::npos || header.find(',') != std::string_view::npos) {
    return std::nullopt;
  }
  const std::string_view from = header.substr(0, dash);
  const std::string_view to = header.substr(dash + 1);
  if (from.empty()) {  // "bytes=-N": the last N bytes
    const auto suffix = parse_number(to);
    if (!suffix || *suffix == 0) return std::nullopt;
    // A suffix longer than the limit keeps its beginning, not the file's end: 5000 asked of 1000
    // bytes with a limit of 100 gives 0 to 99.
    const std::uint64_t length = std::min({*suffix, size, max_length});
    return ByteRange{size - std::min(*suffix, size), size - std::min(*suffix, size) + length - 1};
  }
  const auto first = parse_number(from);
  if (!first || *first >= size) return std::nullopt;
  std::uint64_t last = size - 1;
  if (!to.empty()) {
    const auto asked = parse_number(to);
    if (!asked || *asked < *first) return std::nullopt;
    last = std::min(*asked, last);
  }
  // The end is inclusive, hence the -1: from 0 with a limit of 100 the last byte is 99.
  last = std::min(last, *first + max_length - 1);
  return ByteRange{*first, last};
}

}  // namespace vorn::bridge
