/*
 * Matches the two fixed names exactly, then a prefix with a checked number; whatever falls through
 * ends in one format error quoting the whole text.
 */
#include "audio/capture_source.h"

#include <charconv>
#include <string>

namespace vorn::audio {

namespace {

constexpr std::string_view kProcessPrefix = "process:";

bool all_digits(std::string_view text) {
  return !text.empty() && text.find_first_not_of("0123456789") == std::string_view::npos;
}

}  // namespace

AudioResult<CaptureSource> parse_capture_source(std::string_view text) {
  if (text == "mic") return CaptureSource{SourceKind::mic};
  if (text == "system") return CaptureSource{SourceKind::system};
  if (text.starts_with(kProcessPrefix)) {
    std::string_view digits = text.substr(kProcessPrefix.size());
    // from_chars accepts no plus sign, so one is dropped here; a second one fails all_digits.
    if (digits.starts_with('+')) digits.remove_prefix(1);
    std::uint32_t pid = 0;
    if (all_digits(digits)) {
      const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), pid);
      // An id above 4294967295 sets ec to out of range and is refused.
      if (ec == std::errc{} && end == digits.data() + digits.size()) {
        return CaptureSource{SourceKind::process, pid};
      }
    }
  }
  return audio_fail(AudioErrorKind::format, "unknown source: " + std::string(text));
}

}  // namespace vorn::audio
