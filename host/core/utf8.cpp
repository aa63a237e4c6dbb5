#include "core/utf8.h"

#include <cstddef>
#include <cstdint>

namespace vorn {

namespace {

// The length of the well-formed sequence a lead byte starts, or 0 for a byte
// that cannot lead.
std::size_t sequence_length(std::uint8_t lead) {
  if (lead < 0x80) return 1;
  if (lead >= 0xC2 && lead <= 0xDF) return 2;
  if (lead >= 0xE0 && lead <= 0xEF) return 3;
  if (lead >= 0xF0 && lead <= 0xF4) return 4;
  return 0;
}

// The first continuation byte carries the limits that rule out overlong
// forms, surrogates and values above U+10FFFF.
bool continuation_ok(std::uint8_t lead, std::size_t index, std::uint8_t byte) {
  if (index > 1) return byte >= 0x80 && byte <= 0xBF;
  switch (lead) {
    case 0xE0:
      return byte >= 0xA0 && byte <= 0xBF;
    case 0xED:
      return byte >= 0x80 && byte <= 0x9F;
    case 0xF0:
      return byte >= 0x90 && byte <= 0xBF;
    case 0xF4:
      return byte >= 0x80 && byte <= 0x8F;
    default:
      return byte >= 0x80 && byte <= 0xBF;
  }
}

struct Sequence {
  std::size_t length;
  bool valid;
};

// The valid sequence starting at `at`, or the maximal invalid subpart there
// (at least one byte).
Sequence sequence_at(std::string_view bytes, std::size_t at) {
  const auto lead = static_cast<std::uint8_t>(bytes[at]);
  const std::size_t length = sequence_length(lead);
  if (length == 0) return {.length = 1, .valid = false};
  std::size_t taken = 1;
  while (taken < length && at + taken < bytes.size() &&
         continuation_ok(lead, taken, static_cast<std::uint8_t>(bytes[at + taken]))) {
    ++taken;
  }
  return {.length = taken, .valid = taken == length};
}

}  // namespace

bool is_valid_utf8(std::string_view text) {
  for (std::size_t at = 0; at < text.size();) {
    const Sequence sequence = sequence_at(text, at);
    if (!sequence.valid) return false;
    at += sequence.length;
  }
  return true;
}

std::string utf8_lossy(std::string_view bytes) {
  constexpr std::string_view kReplacement = "\xEF\xBF\xBD";
  std::string text;
  text.reserve(bytes.size());
  std::size_t at = 0;
  while (at < bytes.size()) {
    const Sequence sequence = sequence_at(bytes, at);
    text += sequence.valid ? bytes.substr(at, sequence.length) : kReplacement;
    at += sequence.length;
  }
  return text;
}

}  // namespace vorn
