#include "audio/level_meter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

namespace vorn::audio {
namespace {

Frame constant_frame(std::int16_t value) {
  Frame frame;
  frame.fill(value);
  return frame;
}

// The level of a frame whose every sample has magnitude `value`.
float level_of(std::int16_t value) { return static_cast<float>(std::abs(value) / 32767.0); }

TEST(LevelMeterTest, SendsThirtyTimesPerSecondTheLoudestFrameSinceTheLast) {
  LevelMeter meter;
  std::vector<int> sent_after;
  std::vector<float> sent;
  std::vector<float> held;
  for (int n = 1; n <= 30; ++n) {
    // Levels that rise and fall so that both the maximum and the reset show.
    const auto value = static_cast<std::int16_t>((n * 7919) % 30000 - 15000);
    held.push_back(level_of(value));
    if (const auto level = meter.on_frame(constant_frame(value))) {
      sent_after.push_back(n);
      sent.push_back(*level);
      EXPECT_EQ(*level, *std::max_element(held.begin(), held.end())) << "after frame " << n;
      held.clear();
    }
  }
  EXPECT_EQ(sent_after,
            (std::vector<int>{2, 4, 5, 7, 9, 10, 12, 14, 15, 17, 19, 20, 22, 24, 25, 27, 29, 30}));
}

TEST(LevelMeterTest, KeepsThirtyMessagesPerSecondOverAnHour) {
  LevelMeter meter;
  int sent = 0;
  const Frame frame = constant_frame(100);
  for (int n = 0; n < 50 * 3600; ++n) sent += meter.on_frame(frame).has_value() ? 1 : 0;
  EXPECT_NEAR(sent, 30 * 3600, 1);
}

TEST(LevelMeterTest, LevelIsTheRmsOfTheFrame) {
  Frame alternating;
  for (std::size_t i = 0; i < kFrameSamples; ++i) alternating[i] = i % 2 == 0 ? 3000 : -4000;
  const struct {
    Frame frame;
    float level;
  } cases[] = {
      {constant_frame(0), 0.0F},
      {constant_frame(32767), 1.0F},
      {constant_frame(-32767), 1.0F},
      {constant_frame(-32768), static_cast<float>(32768.0 / 32767.0)},
      {alternating, static_cast<float>(std::sqrt(12.5e6) / 32767.0)},
  };
  for (const auto& c : cases) {
    LevelMeter meter;
    meter.on_frame(c.frame);
    const std::optional<float> level = meter.on_frame(constant_frame(0));
    ASSERT_TRUE(level.has_value());
    EXPECT_EQ(*level, c.level);
  }
}

TEST(LevelMessageTest, WritesTheShortestDecimalOfTheFloat) {
  const struct {
    float level;
    const char* text;
    const char* dumped;
  } cases[] = {
      {0.25F, "0.25", "0.25"},
      {0.1F, "0.1", "0.1"},
      {0.33333334F, "0.33333334", "0.33333334"},
      {1.0F, "1", "1.0"},
      {0.0F, "0", "0.0"},
      {static_cast<float>(1 / 32767.0), "3.051851e-05", "3.051851e-05"},
      {static_cast<float>(16384 / 32767.0), "0.50001526", "0.50001526"},
      // The JSON writer's Grisu2 misses the shortest form of a few doubles;
      // its text still reads back as the same number.
      {0.05426191F, "0.05426191", "0.054261909999999997"},
      {std::numeric_limits<float>::quiet_NaN(), "null", "null"},
      {std::numeric_limits<float>::infinity(), "null", "null"},
      {-std::numeric_limits<float>::infinity(), "null", "null"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(level_text(c.level), c.text);
    EXPECT_EQ(level_message(c.level).dump(), c.dumped);
  }
}

// What the page parses is a double; it must be exactly the shortest text's
// double, so the page can print the level without a binary tail.
TEST(LevelMessageTest, EveryFrameLevelReadsBackAsItsShortestDecimal) {
  for (int value = 0; value <= 32767; ++value) {
    const float level = level_of(static_cast<std::int16_t>(value));
    const std::string text = level_text(level);
    ASSERT_EQ(std::stof(text), level) << text;
    const auto parsed = nlohmann::json::parse(level_message(level).dump());
    ASSERT_EQ(parsed.get<double>(), std::stod(text)) << text;
  }
}

}  // namespace
}  // namespace vorn::audio
