#include "audio/ring.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <limits>
#include <string>
#include <thread>
#include <vector>

namespace vorn::audio {
namespace {

// Sample g of the stream carries a value derived from g, so order and
// position can be checked after the fact.
std::int16_t value_of(std::uint64_t g) {
  return static_cast<std::int16_t>(static_cast<std::int64_t>(g % 65521) - 32760);
}

void write_frames(AudioRing& ring, std::uint64_t first_frame, std::uint64_t count) {
  Frame frame;
  for (std::uint64_t f = first_frame; f < first_frame + count; ++f) {
    for (std::size_t i = 0; i < kFrameSamples; ++i) frame[i] = value_of(f * kFrameSamples + i);
    ring.write(frame);
  }
}

std::vector<std::int16_t> decode(const std::string& bytes) {
  std::vector<std::int16_t> samples(bytes.size() / 2);
  for (std::size_t i = 0; i < samples.size(); ++i) {
    const auto low = static_cast<std::uint8_t>(bytes[2 * i]);
    const auto high = static_cast<std::uint8_t>(bytes[2 * i + 1]);
    samples[i] = static_cast<std::int16_t>(low | (high << 8U));
  }
  return samples;
}

// The drained samples must be the stream's samples [end - count, end).
void expect_newest(const std::string& bytes, std::uint64_t end, std::size_t count) {
  ASSERT_EQ(bytes.size(), count * 2);
  const std::vector<std::int16_t> samples = decode(bytes);
  for (std::size_t i = 0; i < count; ++i) {
    ASSERT_EQ(samples[i], value_of(end - count + i)) << "sample " << i;
  }
}

TEST(AudioRingTest, DrainsTheNewestAudioUpToWhatExists) {
  const struct {
    std::uint64_t frames_written;
    std::uint64_t ms;
    std::size_t samples;
  } cases[] = {
      {0, 1000, 0},
      {3, 1000, 960},  // right after a start: only what was captured
      {3, 0, 0},
      {3, 1, 16},
      {100, 1000, 16000},
      {1000, 20000, 320000},  // exactly full
      {1100, 30000, 320000},  // wrapped, and more asked than 20 s
      {1100, std::numeric_limits<std::uint64_t>::max(), 320000},
      {1100, 20, 320},
      {1234, 12345, 197520},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.frames_written << " frames, " << c.ms << " ms");
    AudioRing ring;
    write_frames(ring, 0, c.frames_written);
    expect_newest(ring.drain_bytes(c.ms), c.frames_written * kFrameSamples, c.samples);
  }
}

TEST(AudioRingTest, DrainingLeavesTheAudioInPlace) {
  AudioRing ring;
  write_frames(ring, 0, 1500);
  const std::string first = ring.drain_bytes(20000);
  EXPECT_EQ(ring.drain_bytes(20000), first);
  write_frames(ring, 1500, 1);
  expect_newest(ring.drain_bytes(20000), 1501 * kFrameSamples, AudioRing::kCapacity);
}

TEST(AudioRingTest, SamplesAreLittleEndian) {
  AudioRing ring;
  Frame frame{};
  frame[kFrameSamples - 2] = -2;
  frame[kFrameSamples - 1] = 0x1234;
  ring.write(frame);
  EXPECT_EQ(ring.drain_bytes(1).substr(28), std::string("\xFE\xFF\x34\x12", 4));
}

TEST(AudioRingTest, ClearForgetsThePreviousCapture) {
  AudioRing ring;
  write_frames(ring, 0, 1200);
  ring.clear();
  EXPECT_EQ(ring.drain_bytes(1000), "");
  write_frames(ring, 7, 2);
  expect_newest(ring.drain_bytes(1000), 9 * kFrameSamples, 640);
}

// A drain racing the writer sees whole frames in order, never a half-written
// mix of old and new audio.
TEST(AudioRingTest, DrainsWhileWritingSeeConsistentAudio) {
  AudioRing ring;
  std::atomic<bool> done = false;
  std::thread writer([&] {
    write_frames(ring, 0, 5000);
    done = true;
  });
  while (!done) {
    const std::vector<std::int16_t> samples = decode(ring.drain_bytes(500));
    ASSERT_EQ(samples.size() % kFrameSamples, 0U);
    for (std::size_t i = 1; i < samples.size(); ++i) {
      const auto step = static_cast<std::uint16_t>(samples[i] - samples[i - 1]);
      ASSERT_TRUE(step == 1 || samples[i] == value_of(0)) << i;
    }
  }
  writer.join();
}

}  // namespace
}  // namespace vorn::audio
