/*
 * Drives Pipeline through create, push and flush, and checks the frame counts, sample values and
 * error texts that come out. Input is a generated tone or a constant, fed in packets, and Frames
 * keeps a copy of what the callback receives. The global allocation functions are replaced so that
 * one test can count allocations on its own thread. Tests that expect a last partial frame must
 * flush after the final push.
 */
#include "audio/pipeline.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <new>
#include <numbers>
#include <vector>

// Heap allocations of this thread while counting, for the steady-state test:
// the capture thread must keep up with real time.
namespace {
// Per thread, so that allocations made elsewhere in the process never disturb the count. Off by
// default, which leaves the test framework's own allocations out.
thread_local bool counting_allocations = false;
thread_local std::size_t allocations = 0;
}  // namespace

// Replaces the allocator of the whole test program. The library's default array form calls this
// one, so arrays are counted too.
void* operator new(std::size_t size) {
  if (counting_allocations) ++allocations;
  // malloc may answer a request for zero bytes with null, which would be mistaken for exhausted
  // memory, so one byte is asked for instead.
  if (void* memory = std::malloc(size == 0 ? 1 : size)) return memory;
  throw std::bad_alloc();
}
// Not inlined, so that GCC does not take the free for a mismatched delete.
[[gnu::noinline]] void operator delete(void* memory) noexcept { std::free(memory); }
[[gnu::noinline]] void operator delete(void* memory, std::size_t /*size*/) noexcept {
  std::free(memory);
}

namespace vorn::audio {
namespace {

// Meant for valid formats only: the expectation records a failure but does not leave the function,
// and the dereference below needs a value.
Pipeline make(std::uint32_t rate, std::uint16_t channels) {
  auto pipeline = Pipeline::create(rate, channels);
  EXPECT_TRUE(pipeline.has_value()) << pipeline.error().text();
  return std::move(*pipeline);
}

// Collects every emitted frame.
struct Frames {
  std::vector<Frame> frames;
  // The lambda keeps a pointer to this object, so a Frames must stay in place while its callback
  // is in use. Samples are copied because the view is only borrowed.
  FrameCallback callback() {
    return [this](FrameView frame) {
      std::copy(frame.begin(), frame.end(), frames.emplace_back().begin());
    };
  }
};

// Puts the same sine value in every channel of a group, so the downmix, a mean, gives back the
// tone at its full amplitude.
std::vector<float> interleaved_tone(double frequency, std::uint32_t rate, std::uint16_t channels,
                                    std::size_t frames, float amplitude) {
  std::vector<float> samples(frames * channels);
  for (std::size_t i = 0; i < frames; ++i) {
    const auto value = static_cast<float>(
        amplitude * std::sin(2.0 * std::numbers::pi * frequency * static_cast<double>(i) / rate));
    std::fill_n(samples.begin() + static_cast<std::ptrdiff_t>(i * channels), channels, value);
  }
  return samples;
}

TEST(PipelineTest, EmitsTheConvertedDurationInWholeFrames) {
  // A frame is 320 samples at 16 kHz, so 48,000 groups at 48 kHz become 16,000 samples, or 50
  // frames. At 16 kHz, 321 groups fill one frame and start a second. Six groups at 96 kHz make a
  // single sample, which still costs a padded frame.
  const struct {
    std::uint32_t rate;
    std::uint16_t channels;
    std::size_t frames;
    std::size_t expected_frames;
  } cases[] = {
      // One second of a typical device.
      {48000, 2, 48000, 50},
      {44100, 2, 44100, 50},
      // 16,000.36 samples: the last one goes out in a zero-padded frame.
      {44100, 1, 44101, 51},
      {16000, 1, 16000, 50},
      {16000, 6, 321, 2},
      {96000, 2, 6, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.rate << " Hz x " << c.channels << ", " << c.frames);
    Pipeline pipeline = make(c.rate, c.channels);
    Frames out;
    const std::vector<float> input = interleaved_tone(440, c.rate, c.channels, c.frames, 0.5F);
    // In packets of 10 ms, as a device delivers them.
    const std::size_t packet = std::max<std::size_t>(c.rate / 100, 1) * c.channels;
    // Packets hold whole groups, so no group is split between pushes. At 44.1 kHz a packet has 441
    // groups, and 44,101 groups leave one for a last, short push.
    for (std::size_t offset = 0; offset < input.size(); offset += packet) {
      const std::size_t size = std::min(packet, input.size() - offset);
      ASSERT_TRUE(pipeline.push(std::span(input).subspan(offset, size), out.callback()));
    }
    ASSERT_TRUE(pipeline.flush(out.callback()));
    EXPECT_EQ(out.frames.size(), c.expected_frames);
  }
}

TEST(PipelineTest, StoppingMidFrameEmitsOneZeroPaddedFrame) {
  Pipeline pipeline = make(16000, 1);
  Frames out;
  const std::vector<float> input(100, 0.25F);
  ASSERT_TRUE(pipeline.push(input, out.callback()));
  EXPECT_TRUE(out.frames.empty());
  ASSERT_TRUE(pipeline.flush(out.callback()));
  ASSERT_EQ(out.frames.size(), 1U);
  const Frame& last = out.frames[0];
  // The first 100 samples are the audio; the other 220 of the 320 are padding and must be exactly
  // zero.
  EXPECT_TRUE(std::all_of(last.begin(), last.begin() + 100, [](auto s) { return s != 0; }));
  EXPECT_TRUE(std::all_of(last.begin() + 100, last.end(), [](auto s) { return s == 0; }));

  ASSERT_TRUE(pipeline.flush(out.callback()));
  EXPECT_EQ(out.frames.size(), 1U);  // nothing is left for a second flush
}

TEST(PipelineTest, DownmixIsTheMeanAndDropsAnIncompleteTrailingGroup) {
  // Opposite channels cancel; (0.3, 0.1) is heard as the mono 0.2.
  Pipeline cancelling = make(16000, 2);
  // 320 pairs at 16 kHz make exactly one frame, so it is emitted by push itself. Only the stereo
  // pipeline is flushed, to show that the odd value at its end left nothing behind.
  Pipeline stereo = make(16000, 2);
  Pipeline mono = make(16000, 1);
  std::vector<float> opposite;
  std::vector<float> pairs;
  for (int i = 0; i < 320; ++i) {
    opposite.insert(opposite.end(), {0.7F, -0.7F});
    pairs.insert(pairs.end(), {0.3F, 0.1F});
  }
  pairs.push_back(0.9F);  // half a group: dropped, so no padded frame follows
  Frames silent;
  Frames from_stereo;
  Frames from_mono;
  ASSERT_TRUE(cancelling.push(opposite, silent.callback()));
  ASSERT_TRUE(stereo.push(pairs, from_stereo.callback()));
  ASSERT_TRUE(stereo.flush(from_stereo.callback()));
  ASSERT_TRUE(mono.push(std::vector<float>(320, 0.2F), from_mono.callback()));

  ASSERT_EQ(silent.frames.size(), 1U);
  EXPECT_EQ(silent.frames[0], Frame{});
  ASSERT_EQ(from_stereo.frames.size(), 1U);
  ASSERT_EQ(from_mono.frames.size(), 1U);
  EXPECT_EQ(from_stereo.frames[0], from_mono.frames[0]);
}

TEST(PipelineTest, HighPassAppliesWithoutRateConversionAndRemovesDc) {
  Pipeline pipeline = make(16000, 1);
  Frames out;
  ASSERT_TRUE(pipeline.push(std::vector<float>(16000, 0.5F), out.callback()));
  ASSERT_EQ(out.frames.size(), 50U);
  // b0 x 0.5 = 0.48901525, not the 16384 a plain conversion would give.
  EXPECT_EQ(out.frames[0][0], 16024);
  // After almost a second the filter has removed the constant, to within one integer step of zero.
  for (const std::int16_t sample : out.frames.back()) EXPECT_LE(std::abs(sample), 1);
}

TEST(PipelineTest, AToneSurvivesConversionAtItsLevel) {
  Pipeline pipeline = make(48000, 2);
  Frames out;
  ASSERT_TRUE(pipeline.push(interleaved_tone(1000, 48000, 2, 48000, 0.5F), out.callback()));
  ASSERT_TRUE(pipeline.flush(out.callback()));
  ASSERT_EQ(out.frames.size(), 50U);
  double sum = 0.0;
  std::size_t count = 0;
  // Skips ten frames at each end, where the filter and converter start and stop. The 30 left hold
  // 600 whole periods of 1 kHz, so the root mean square should be near 11,585.
  for (std::size_t f = 10; f < 40; ++f) {
    for (const std::int16_t sample : out.frames[f]) sum += static_cast<double>(sample) * sample;
    count += kFrameSamples;
  }
  EXPECT_NEAR(std::sqrt(sum / count), 0.5 * 32767 / std::numbers::sqrt2, 50);
}

TEST(PipelineTest, LimitsAndConvertsSamples) {
  // Up to 0.8 the limiter changes nothing: 0.8 x 32767 rounds to 26214. Above that it bends, so
  // 1.0 is stored as 31205 and only huge values reach 32767. NaN passes the limiter and becomes 0
  // in the integer conversion.
  const struct {
    float filtered;
    std::int16_t stored;
  } cases[] = {
      {0.9F, 29242},
      {-0.9F, -29242},
      {0.5F, 16384},
      {-0.5F, -16384},
      {0.8F, 26214},
      {1.0F, 31205},
      {-1.0F, -31205},
      {100.0F, 32767},
      {-100.0F, -32767},
      {0.0F, 0},
      {-0.0F, 0},
      {1e-9F, 0},
      {0.25F, 8192},
      {std::numeric_limits<float>::infinity(), 32767},
      {-std::numeric_limits<float>::infinity(), -32767},
      {std::numeric_limits<float>::quiet_NaN(), 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.filtered);
    EXPECT_EQ(to_pcm16(soft_limit(c.filtered)), c.stored);
  }
  EXPECT_NEAR(soft_limit(0.9F), 0.89242F, 1e-5F);
  EXPECT_TRUE(std::isnan(soft_limit(std::numeric_limits<float>::quiet_NaN())));
  // The integer conversion alone clamps to +/-1 and never reaches -32768.
  EXPECT_EQ(to_pcm16(1.0F), 32767);
  EXPECT_EQ(to_pcm16(-1.0F), -32767);
  EXPECT_EQ(to_pcm16(-7.0F), -32767);
  EXPECT_EQ(to_pcm16(0.5F / 32767), 1);  // halves round away from zero
  EXPECT_EQ(to_pcm16(-0.5F / 32767), -1);
}

TEST(PipelineTest, SteadyCaptureAllocatesNothing) {
  for (const std::uint32_t rate : {48000U, 44100U, 16000U}) {
    SCOPED_TRACE(rate);
    Pipeline pipeline = make(rate, 2);
    const std::vector<float> packet = interleaved_tone(440, rate, 2, rate / 100, 0.5F);
    std::size_t frames = 0;
    const FrameCallback count = [&frames](FrameView) { ++frames; };
    // The first ten packets let the buffers grow to their working size before counting begins.
    for (int i = 0; i < 10; ++i) ASSERT_TRUE(pipeline.push(packet, count));
    allocations = 0;
    counting_allocations = true;
    // No assertion inside the counted loop, so that nothing but push can add to the count. 200
    // packets of 10 ms are two seconds, or about 100 frames.
    for (int i = 0; i < 200; ++i) (void)pipeline.push(packet, count);
    counting_allocations = false;
    EXPECT_EQ(allocations, 0U);
    EXPECT_GE(frames, 100U);
  }
}

TEST(PipelineTest, ReportsSetUpErrorsAndPushesAfterFlush) {
  const struct {
    std::uint32_t rate;
    std::uint16_t channels;
    const char* text;
  } cases[] = {
      {48000, 0, "audio.format: channel count must be positive"},
      {0, 2, "audio.format: sample rate must be positive"},
  };
  for (const auto& c : cases) {
    const auto pipeline = Pipeline::create(c.rate, c.channels);
    ASSERT_FALSE(pipeline.has_value());
    EXPECT_EQ(pipeline.error().text(), c.text);
  }

  Pipeline pipeline = make(48000, 2);
  Frames out;
  ASSERT_TRUE(pipeline.flush(out.callback()));
  // 960 values are 480 whole stereo groups, a valid packet, so the earlier flush is the only
  // reason to refuse it.
  const auto late = pipeline.push(std::vector<float>(960, 0.1F), out.callback());
  ASSERT_FALSE(late.has_value());
  EXPECT_EQ(late.error().text(), "audio.format: resampler already finished");
}

}  // namespace
}  // namespace vorn::audio
