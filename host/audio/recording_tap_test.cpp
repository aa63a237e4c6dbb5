/*
 * Drives a recording tap from start, through handed-off frames, to stop, and judges the result by
 * decoding the finished file. Refusals are checked from two sides: a busy tap must turn a start
 * down without touching the factory, and an error from the factory itself must come back
 * unchanged. The parsing of format names is tested on its own, without a tap.
 */
#include "audio/recording_tap.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "audio/recording_tap_test_support.h"
#include "audio/testing/audio_tools.h"
#include "testing/recording_channel.h"
#include "testing/temp_dir.h"

namespace vorn::audio {
namespace {
namespace fs = std::filesystem;
using vorn::testing::RecordingChannel;

// A factory that creates `path`, counting its calls.
RecordingFileFactory file_at(const fs::path& path, int* calls = nullptr) {
  // The path is copied into the factory but the counter is only pointed to, so `calls` must
  // outlive it. The count rises before the file is created, so a failed creation counts too.
  return [path, calls]() -> Result<UniqueFd> {
    if (calls != nullptr) ++*calls;
    return testing::new_file(path);
  };
}

TEST(RecordingTap, ParsesTheFormatNamesTheCommandTakes) {
  struct Case {
    // nullopt stands for an absent name, which selects opus instead of being refused.
    std::optional<std::string_view> name;
    std::optional<RecordingFormat> format;  // nullopt: refused
  };
  const Case cases[] = {
      {"wav", RecordingFormat::wav},
      {"opus", RecordingFormat::opus},
      {std::nullopt, RecordingFormat::opus},
      {"mp3", std::nullopt},
      {"OPUS", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases) {
    const auto parsed = parse_recording_format(c.name);
    if (c.format) {
      ASSERT_TRUE(parsed.has_value()) << c.name.value_or("(absent)");
      EXPECT_EQ(*parsed, *c.format);
    } else {
      // Dereferencing is fine here because the one case without a name is an accepted one.
      ASSERT_FALSE(parsed.has_value()) << *c.name;
      EXPECT_EQ(parsed.error().text(), "lecture.write_failed");
    }
  }
}

TEST(RecordingTap, RecordsTenSecondsInEitherFormat) {
  for (const auto format : {RecordingFormat::wav, RecordingFormat::opus}) {
    const vorn::testing::TempDir dir;
    const fs::path path =
        dir.path() / (format == RecordingFormat::wav ? "audio.wav" : "audio.opus");
    const auto page = std::make_shared<RecordingChannel>();
    RecordingTap tap;
    ASSERT_TRUE(tap.start(format, file_at(path), page).has_value()) << path;
    // 500 frames of 320 samples make 160000 samples, which is ten seconds at 16 kHz.
    for (std::uint64_t frame = 0; frame < 500; ++frame) tap.hand_off(testing::tone_frame(frame));
    ASSERT_TRUE(tap.stop().has_value()) << path;
    EXPECT_TRUE(page->json_messages().empty());
    const auto decoded = testing::ffmpeg_decode(path);
    EXPECT_EQ(decoded.errors, "") << path;
    // The count is exact for Opus too, so padding that fills the codec's last packet must not show
    // in the decoded length.
    EXPECT_EQ(decoded.samples(), 10U * kFrameRate) << path;
  }
}

TEST(RecordingTap, RefusedStartsCreateNothing) {
  const vorn::testing::TempDir dir;
  RecordingTap busy;
  ASSERT_TRUE(busy.start(RecordingFormat::wav, file_at(dir.path() / "audio.wav"), nullptr));
  int calls = 0;
  for (const auto format : {RecordingFormat::wav, RecordingFormat::opus}) {
    const auto started = busy.start(format, file_at(dir.path() / "second", &calls), nullptr);
    ASSERT_FALSE(started.has_value());
    EXPECT_EQ(started.error().text(), "lecture.write_failed");
  }
  // Zero calls shows that the refusal came before the factory ran; the missing file alone would
  // not rule out one created and then removed.
  EXPECT_EQ(calls, 0);
  EXPECT_FALSE(fs::exists(dir.path() / "second"));

  // The factory's own refusal is the start's answer, and leaves the tap idle.
  RecordingTap idle;
  const auto refused = idle.start(
      RecordingFormat::opus, []() -> Result<UniqueFd> { return fail("lecture.create_failed"); },
      nullptr);
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().text(), "lecture.create_failed");
  EXPECT_TRUE(idle.start(RecordingFormat::opus, file_at(dir.path() / "audio.opus"), nullptr));
  EXPECT_TRUE(idle.stop().has_value());
  EXPECT_TRUE(busy.stop().has_value());
  // Stopping a tap that has already stopped succeeds again.
  EXPECT_TRUE(busy.stop().has_value());
}

}  // namespace
}  // namespace vorn::audio
