/*
 * Runs a table of accepted and refused source texts through parse_capture_source, then checks how
 * audio errors turn into text, with and without their detail.
 */
#include "audio/capture_source.h"

#include <gtest/gtest.h>

#include <optional>

namespace vorn::audio {
namespace {

struct SourceCase {
  const char* text;
  std::optional<CaptureSource> parsed;  // nullopt: refused with "audio.format"
};

// The table covers both ends of the 32-bit range, 0 and 4294967295, and the first value past it,
// as well as signs, spaces, trailing letters and wrong case.
TEST(CaptureSourceTest, ParsesTheThreeKindsAndRefusesEverythingElse) {
  const SourceCase cases[] = {
      {"mic", CaptureSource{SourceKind::mic}},
      {"system", CaptureSource{SourceKind::system}},
      {"process:1234", CaptureSource{SourceKind::process, 1234}},
      {"process:+7", CaptureSource{SourceKind::process, 7}},
      {"process:0", CaptureSource{SourceKind::process, 0}},
      {"process:4294967295", CaptureSource{SourceKind::process, 4294967295U}},
      {"process:4294967296", std::nullopt},
      {"process:", std::nullopt},
      {"process:+", std::nullopt},
      {"process:-1", std::nullopt},
      {"process:12x", std::nullopt},
      {"process: 12", std::nullopt},
      {"process:++1", std::nullopt},
      {"Mic", std::nullopt},
      {"speakers", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) {
    // Names the failing text, since all cases share the same assertions.
    SCOPED_TRACE(c.text);
    const auto parsed = parse_capture_source(c.text);
    if (c.parsed) {
      ASSERT_TRUE(parsed.has_value());
      EXPECT_EQ(*parsed, *c.parsed);
    } else {
      ASSERT_FALSE(parsed.has_value());
      // The refused text comes back unchanged after the code, even when it is empty.
      EXPECT_EQ(parsed.error().text(), std::string("audio.format: unknown source: ") + c.text);
    }
  }
}

TEST(CaptureSourceTest, ErrorTextsCarryTheirCodes) {
  // This kind drops its detail, while unsupported appends it after a colon.
  EXPECT_EQ((AudioError{AudioErrorKind::already_running, "ignored"}.text()),
            "audio.already_running");
  EXPECT_EQ((AudioError{AudioErrorKind::unsupported, "source not implemented yet"}.text()),
            "audio.unsupported: source not implemented yet");
  // Turned into a command error, a device error keeps its code but loses the detail.
  EXPECT_EQ(to_command_error({AudioErrorKind::device, "Connection refused"}).text(),
            "audio.device");
}

}  // namespace
}  // namespace vorn::audio
