/*
 * Drives a real sink, with its ring, tap and embedded voice model, through recording channels,
 * then compares what reached each channel and the ring.
 */
#include "audio/frame_sink.h"

#include <gtest/gtest.h>

#include <numeric>

#include "audio/vad_model.h"
#include "testing/recording_channel.h"

namespace vorn::audio {
namespace {

using vorn::testing::RecordingChannel;

// Consecutive values make every sample distinct, so swapped or lost samples show: a start of -300
// runs up to 19.
Frame ramp_frame(std::int16_t first) {
  Frame frame{};
  std::iota(frame.begin(), frame.end(), first);
  return frame;
}

class FrameSinkTest : public ::testing::Test {
 protected:
  RecordingTap tap_;
  AudioRing ring_;
  std::shared_ptr<RecordingChannel> frames_ = std::make_shared<RecordingChannel>();
  std::shared_ptr<RecordingChannel> levels_ = std::make_shared<RecordingChannel>();
  std::shared_ptr<RecordingChannel> errors_ = std::make_shared<RecordingChannel>();
  std::shared_ptr<RecordingChannel> speech_ = std::make_shared<RecordingChannel>();
  // Declared last because it is built from the members above, and members are initialized in
  // declaration order.
  EngineFrameSink sink_{tap_, ring_, VadModel::embedded(), {frames_, levels_, errors_, speech_}};
};

TEST_F(FrameSinkTest, SendsEachFrameAsLittleEndianBytesAndKeepsItInTheRing) {
  const Frame first = ramp_frame(-300);
  const Frame second = ramp_frame(1000);
  sink_.on_frame(first);
  sink_.on_frame(second);

  const auto payloads = frames_->binary_payloads();
  ASSERT_EQ(payloads.size(), 2U);
  EXPECT_EQ(payloads[0].size(), 640U);
  EXPECT_EQ(static_cast<unsigned char>(payloads[0][0]), 0xD4);  // -300 = 0xFED4
  EXPECT_EQ(static_cast<unsigned char>(payloads[0][1]), 0xFE);
  // The ring gives back both frames, oldest first, in the same byte form the page received.
  EXPECT_EQ(ring_.drain_bytes(1000), payloads[0] + payloads[1]);
}

TEST_F(FrameSinkTest, QuietFramesStartNoSpeechAndLevelsFollowTheirCadence) {
  Frame loud{};
  loud.fill(16384);
  // Only the fifth frame is loud, so its level must appear in one message and no other.
  for (int i = 0; i < 30; ++i) sink_.on_frame(i == 4 ? loud : Frame{});

  EXPECT_TRUE(speech_->empty());
  const auto levels = levels_->json_messages();
  // 30 frames of 20 ms are 600 ms, which at 30 messages per second gives 18. The first ones follow
  // frames 2, 4, 5 and 7.
  ASSERT_EQ(levels.size(), 18U);
  // The third message covers the fifth frame alone; the meter holds nothing over.
  EXPECT_EQ(levels[1].get<double>(), 0.0);
  EXPECT_NEAR(levels[2].get<double>(), 16384.0 / 32767.0, 1e-6);
  EXPECT_EQ(levels[3].get<double>(), 0.0);
}

}  // namespace
}  // namespace vorn::audio
