#include "audio/recording_tap.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "audio/recording_tap_test_support.h"
#include "audio/testing/audio_tools.h"
#include "store/lecture_audio_duration.h"
#include "store/lecture_audio_files.h"
#include "store/lecture_test_support.h"

namespace vorn::audio {
namespace {
namespace fs = std::filesystem;
using testing::file_bytes;
using testing::LogCapture;
using testing::numbered;
using Page = bridge::testing::RecordedChannel;
using vorn::testing::TestVault;

constexpr std::string_view kDir = "Algebra/L1";

std::vector<std::string> names_in(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

TEST(RecordingTap, RecordsTenSecondsInEitherFormat) {
  struct Case {
    std::optional<std::string_view> format;
    const char* file;
  };
  const Case cases[] = {{"wav", "audio.wav"}, {"opus", "audio.opus"}, {std::nullopt, "audio.opus"}};
  for (const Case& c : cases) {
    TestVault vault;
    vault.lecture(kDir);
    Page page;
    RecordingTap tap;
    ASSERT_TRUE(tap.start(vault.vault(), kDir, c.format, page.channel).has_value()) << c.file;
    for (std::uint64_t frame = 0; frame < 500; ++frame) tap.hand_off(testing::tone_frame(frame));
    ASSERT_TRUE(tap.stop().has_value()) << c.file;
    const auto parts = lecture_audio_files(vault.vault(), kDir);
    ASSERT_TRUE(parts.has_value());
    ASSERT_EQ(parts->size(), 1U) << c.file;
    EXPECT_EQ(parts->front().path.filename(), c.file);
    EXPECT_EQ(parts->front().duration_ms, 10'000U) << c.file;
    EXPECT_TRUE(page.socket->json_messages().empty());
    const auto decoded = testing::ffmpeg_decode(parts->front().path);
    EXPECT_EQ(decoded.errors, "") << c.file;
    EXPECT_EQ(decoded.samples(), 10U * kFrameRate) << c.file;
  }
}

TEST(RecordingTap, ChoosesTheFirstNameFreeInBothFormats) {
  std::vector<std::string> all_taken = {"audio.wav"};
  for (int n = 2; n <= 99; ++n) all_taken.push_back("audio-" + std::to_string(n) + ".opus");
  struct Case {
    const char* name;
    std::vector<std::string> planted;
    std::string_view format;
    std::string expected;  // a file name, or the error
  };
  const Case cases[] = {
      {"empty folder", {}, "opus", "audio.opus"},
      {"an Opus part", {"audio.opus"}, "wav", "audio-2.wav"},
      {"a WAV part blocks its Opus twin", {"audio.wav"}, "opus", "audio-2.opus"},
      {"a gap is filled", {"audio-2.opus"}, "wav", "audio.wav"},
      {"a folder takes a name", {"audio.opus/"}, "opus", "audio-2.opus"},
      {"three taken", {"audio.wav", "audio-2.wav", "audio-3.opus"}, "wav", "audio-4.wav"},
      {"all 99 taken", all_taken, "opus", "lecture.create_failed"},
  };
  for (const Case& c : cases) {
    TestVault vault;
    const fs::path lecture = vault.lecture(kDir);
    for (const std::string& name : c.planted) {
      if (name.ends_with('/')) {
        fs::create_directory(lecture / name.substr(0, name.size() - 1));
      } else {
        vault.put(std::string(kDir) + "/" + name, "planted " + name);
      }
    }
    const auto before = names_in(lecture);
    RecordingTap tap;
    const auto started = tap.start(vault.vault(), kDir, c.format, nullptr);
    ASSERT_TRUE(tap.stop().has_value()) << c.name;
    if (!started) {
      EXPECT_EQ(started.error().text(), c.expected) << c.name;
      EXPECT_EQ(names_in(lecture), before) << c.name;
      continue;
    }
    auto after = names_in(lecture);
    std::erase(after, c.expected);
    EXPECT_EQ(after, before) << c.name << ": expected " << c.expected;
    for (const std::string& name : c.planted) {
      if (name.ends_with('/')) continue;
      EXPECT_EQ(vault.get(std::string(kDir) + "/" + name), "planted " + name) << c.name;
    }
  }
}

TEST(RecordingTap, ASecondRecordingLeavesTheFirstFileAlone) {
  TestVault vault;
  const fs::path lecture = vault.lecture(kDir);
  RecordingTap tap;
  ASSERT_TRUE(tap.start(vault.vault(), kDir, "opus", nullptr).has_value());
  for (int frame = 0; frame < 100; ++frame) tap.hand_off(testing::tone_frame(frame));
  ASSERT_TRUE(tap.stop().has_value());
  const std::string first = file_bytes(lecture / "audio.opus");
  ASSERT_TRUE(tap.start(vault.vault(), kDir, "opus", nullptr).has_value());
  for (int frame = 0; frame < 50; ++frame) tap.hand_off(testing::tone_frame(frame));
  ASSERT_TRUE(tap.stop().has_value());
  EXPECT_EQ(file_bytes(lecture / "audio.opus"), first);
  EXPECT_EQ(opus_file_duration_ms(lecture / "audio-2.opus"), 1000U);
}

TEST(RecordingTap, RefusedStartsCreateNothing) {
  TestVault vault;
  const fs::path lecture = vault.lecture(kDir);
  RecordingTap busy;
  ASSERT_TRUE(busy.start(vault.vault(), kDir, "wav", nullptr).has_value());
  const auto before = names_in(lecture);
  struct Case {
    RecordingTap* tap;
    std::string vault;
    std::string_view dir;
    std::optional<std::string_view> format;
    const char* error;
  };
  RecordingTap idle;
  const Case cases[] = {
      {&idle, vault.vault(), kDir, "mp3", "lecture.write_failed"},
      {&idle, vault.vault(), kDir, "OPUS", "lecture.write_failed"},
      {&idle, vault.vault(), kDir, "", "lecture.write_failed"},
      {&busy, vault.vault(), kDir, "wav", "lecture.write_failed"},
      {&busy, vault.vault(), kDir, std::nullopt, "lecture.write_failed"},
      {&idle, "relative/vault", kDir, "wav", "lecture.bad_vault"},
      {&idle, vault.vault(), "Algebra/../../L1", "wav", "lecture.bad_path"},
      {&idle, vault.vault(), "Missing/L1", "wav", "lecture.bad_path"},
  };
  for (const Case& c : cases) {
    const auto started = c.tap->start(c.vault, c.dir, c.format, nullptr);
    ASSERT_FALSE(started.has_value()) << c.error << " " << c.dir;
    EXPECT_EQ(started.error().text(), c.error) << c.dir;
  }
  EXPECT_EQ(names_in(lecture), before);
  EXPECT_TRUE(idle.stop().has_value());
  EXPECT_TRUE(busy.stop().has_value());
  EXPECT_TRUE(busy.stop().has_value());
}
}  // namespace
}  // namespace vorn::audio
