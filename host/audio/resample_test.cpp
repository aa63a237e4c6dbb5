/*
 * Checks the rate converter from outside, through create, push and flush, with generated tones,
 * noise and constants. One group of tests pins down how many samples come out and when: exact
 * totals after flush, waiting for whole chunks, and independence from how input is split. Another
 * compares the signal itself with the ideal one, in level, phase and rejection of high tones. The
 * rest cover the 16 kHz pass-through and the refusals. Most tests go through convert(), which
 * pushes the whole input once and then flushes.
 */
#include "audio/resample.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <numbers>
#include <random>
#include <vector>

namespace vorn::audio {
namespace {

std::vector<float> tone(double frequency, double phase, std::uint32_t rate, std::size_t count) {
  std::vector<float> samples(count);
  for (std::size_t i = 0; i < count; ++i) {
    samples[i] = static_cast<float>(
        std::sin(2.0 * std::numbers::pi * frequency * static_cast<double>(i) / rate + phase));
  }
  return samples;
}

// The fixed seed makes runs repeatable, and each call starts the same sequence again, so a shorter
// result is the beginning of a longer one.
std::vector<float> noise(std::size_t count) {
  std::mt19937 random(7);
  std::uniform_real_distribution<float> amplitude(-1.0F, 1.0F);
  std::vector<float> samples(count);
  for (float& sample : samples) sample = amplitude(random);
  return samples;
}

// The check is an EXPECT because gtest's ASSERT macros return without a value and so cannot be
// used in a function that returns one.
Resampler make(std::uint32_t rate) {
  auto resampler = Resampler::create(rate);
  EXPECT_TRUE(resampler.has_value()) << resampler.error().text();
  return std::move(*resampler);
}

// Everything the converter gives for `input`, pushed in one piece and flushed.
std::vector<float> convert(std::uint32_t rate, std::span<const float> input) {
  Resampler resampler = make(rate);
  std::vector<float> out;
  EXPECT_TRUE(resampler.push(input, out).has_value());
  resampler.flush(out);
  return out;
}

// Rounds up in integers, so no floating-point error enters the expected length. At 44100 Hz, 441
// samples give exactly 160, while 442 give 161.
std::size_t expected_length(std::uint64_t samples, std::uint64_t rate) {
  return static_cast<std::size_t>((samples * 16000 + rate - 1) / rate);
}

// The cases sit around chunk edges, such as 440, 441 and 442 samples at 44100 Hz, and include
// inputs shorter than the kernel's look-ahead, where flush has to supply the missing input as
// silence. At 1 Hz the chunk is a single sample, and 3 samples must grow to 48000.
TEST(ResampleTest, FlushEndsWithTheExactConvertedLength) {
  const struct {
    std::uint32_t rate;
    std::size_t samples;
  } cases[] = {
      {48000, 48000}, {48000, 1},     {48000, 479},   {48000, 100'003}, {44100, 1},
      {44100, 440},   {44100, 441},   {44100, 442},   {44100, 44100},   {44100, 12345},
      {44100, 99999}, {22050, 22050}, {22050, 7},     {8000, 1},        {8000, 8001},
      {11025, 3333},  {96000, 96001}, {192000, 5000}, {16000, 12345},   {100, 3},
      {44056, 44056}, {47999, 4799},  {1, 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.rate << " Hz, " << c.samples << " samples");
    EXPECT_EQ(convert(c.rate, noise(c.samples)).size(), expected_length(c.samples, c.rate));
  }
}

TEST(ResampleTest, NothingInNothingOut) {
  for (const std::uint32_t rate : {16000U, 44100U, 48000U}) {
    EXPECT_TRUE(convert(rate, {}).empty()) << rate;
  }
}

// The chunk is a hundredth of the rate, rounded up: 22050 Hz gives 221 samples and 11025 Hz gives
// 111.
TEST(ResampleTest, InputWaitsForWholeTenMillisecondChunks) {
  const struct {
    std::uint32_t rate;
    std::size_t chunk;
  } cases[] = {{48000, 480}, {44100, 441}, {22050, 221}, {8000, 80}, {11025, 111}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.rate);
    Resampler resampler = make(c.rate);
    const std::vector<float> input = noise(c.chunk * 40);
    std::vector<float> out;
    // Enough chunks for the kernel's look-ahead, then one sample short of the next.
    const std::size_t ready = c.chunk * 3;
    ASSERT_TRUE(resampler.push(std::span(input).first(ready), out).has_value());
    const std::size_t before = out.size();
    EXPECT_GT(before, 0U);
    // One sample short of a chunk must add nothing, although the kernel could already cover more
    // positions; the single sample pushed next releases them.
    ASSERT_TRUE(resampler.push(std::span(input).subspan(ready, c.chunk - 1), out).has_value());
    EXPECT_EQ(out.size(), before);
    ASSERT_TRUE(resampler.push(std::span(input).subspan(ready + c.chunk - 1, 1), out).has_value());
    EXPECT_GT(out.size(), before);
    // In steady state a chunk gives its duration at 16 kHz, give or take the
    // sample that falls on the boundary.
    const double per_chunk = static_cast<double>(c.chunk) * 16000 / c.rate;
    // Four chunks have gone in by now, three at once and one in two parts, so the loop starts at
    // the fifth. At 22050 Hz a chunk is worth 160.36 outputs, so single chunks give 160 or 161.
    for (std::size_t offset = ready + c.chunk; offset < input.size(); offset += c.chunk) {
      const std::size_t had = out.size();
      ASSERT_TRUE(resampler.push(std::span(input).subspan(offset, c.chunk), out).has_value());
      EXPECT_NEAR(static_cast<double>(out.size() - had), per_chunk, 1.0) << offset;
    }
  }
}

TEST(ResampleTest, FortyEightKilohertzSteadyChunksGiveExactly160Samples) {
  Resampler resampler = make(48000);
  const std::vector<float> chunk = noise(480);
  std::vector<float> out;
  // The first chunk stays out of the count because the look-ahead holds part of it back: it yields
  // 139 outputs, not 160.
  ASSERT_TRUE(resampler.push(chunk, out).has_value());
  for (int i = 0; i < 20; ++i) {
    const std::size_t had = out.size();
    ASSERT_TRUE(resampler.push(chunk, out).has_value());
    EXPECT_EQ(out.size() - had, 160U);
  }
}

TEST(ResampleTest, HowInputIsSplitDoesNotChangeTheOutput) {
  for (const std::uint32_t rate : {44100U, 48000U, 8000U, 44056U}) {
    SCOPED_TRACE(rate);
    // The extra 123 samples leave a partial chunk at each of these rates, so flush is compared as
    // well as push.
    const std::vector<float> input = noise(rate + 123);
    const std::vector<float> whole = convert(rate, input);
    Resampler resampler = make(rate);
    std::vector<float> pieces;
    std::mt19937 random(rate);
    // Sizes from 0 to 1500 cover empty pushes, pieces within one chunk and pieces that span
    // several.
    std::uniform_int_distribution<std::size_t> piece_size(0, 1500);
    for (std::size_t offset = 0; offset < input.size();) {
      const std::size_t size = std::min(piece_size(random), input.size() - offset);
      ASSERT_TRUE(resampler.push(std::span(input).subspan(offset, size), pieces).has_value());
      offset += size;
    }
    resampler.flush(pieces);
    // Exact equality is intended: an output is computed from the same input samples and taps
    // wherever the pushes were cut, so even rounding must agree.
    EXPECT_EQ(pieces, whole);
  }
}

// Output sample k must be the input signal at time k / 16000: a wrong delay
// trim shifts the phase, a wrong gain the amplitude.
TEST(ResampleTest, TonesInThePassbandKeepAmplitudeAndPhase) {
  const struct {
    std::uint32_t rate;
    double frequency;
  } cases[] = {{48000, 1000},
               {48000, 3000},
               {44100, 440},
               {44100, 2500},
               {22050, 1000},
               {8000, 1000},
               {96000, 1000},
               {11025, 3000},
               {32000, 1500},
               // Rates whose outputs fall between the sinc table's points.
               {44056, 2500},
               {47999, 1000}};
  constexpr double kPhase = 0.3;
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.frequency << " Hz at " << c.rate << " Hz");
    // One second of input, so the output must be 16000 samples at whatever rate.
    const std::vector<float> out = convert(c.rate, tone(c.frequency, kPhase, c.rate, c.rate));
    ASSERT_EQ(out.size(), 16000U);
    double worst = 0.0;
    // The edges are where the signal starts and stops, not a steady tone.
    for (std::size_t k = 200; k < out.size() - 200; ++k) {
      // The reference is computed directly at the output time, without the converter. At 1000 Hz a
      // delay of one output sample would turn the phase by about 0.39 radians, far outside the
      // tolerance.
      const double expected =
          std::sin(2.0 * std::numbers::pi * c.frequency * static_cast<double>(k) / 16000 + kPhase);
      worst = std::max(worst, std::abs(out[k] - expected));
    }
    EXPECT_LT(worst, 1e-4);
  }
}

// Tones above 8000 Hz cannot exist at 16 kHz and would fold back if they got through: 10000 Hz
// would be heard at 6000 Hz.
TEST(ResampleTest, TonesAboveTheOutputBandAreRemoved) {
  const struct {
    std::uint32_t rate;
    double frequency;
    // The bound is looser where the filter has less room. 9000 Hz lies close to the cutoff of 7600
    // Hz, and at 96000 Hz the 128 taps span only 1.3 ms, half as long as at 48000 Hz, so the cut
    // is less steep.
    double max_amplitude;
  } cases[] = {
      {48000, 10000, 1e-4}, {48000, 12000, 1e-4}, {48000, 20000, 1e-4}, {48000, 9000, 0.01},
      {44100, 10000, 1e-4}, {44100, 15000, 1e-4}, {96000, 12000, 1e-3}, {22050, 9000, 1e-4},
      {44056, 12000, 1e-4}, {47999, 10000, 1e-4},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.frequency << " Hz at " << c.rate << " Hz");
    const std::vector<float> out = convert(c.rate, tone(c.frequency, 0.0, c.rate, c.rate));
    double peak = 0.0;
    // The abrupt start and end of a tone contain other frequencies, some of them inside the output
    // band, so the edges are left out.
    for (std::size_t k = 200; k < out.size() - 200; ++k) {
      peak = std::max(peak, static_cast<double>(std::abs(out[k])));
    }
    EXPECT_LT(peak, c.max_amplitude);
  }
}

// Guards the scaling of the kernel: its taps must sum to 1 at each output position, or the level
// would ripple as positions move between samples. 44056 and 47999 Hz have too many positions for a
// precomputed bank and test the interpolated rows.
TEST(ResampleTest, AConstantStaysConstant) {
  for (const std::uint32_t rate : {8000U, 22050U, 44100U, 44056U, 47999U, 48000U, 96000U}) {
    SCOPED_TRACE(rate);
    const std::vector<float> out = convert(rate, std::vector<float>(rate, 0.5F));
    for (std::size_t k = 100; k < out.size() - 100; ++k) ASSERT_NEAR(out[k], 0.5F, 1e-6) << k;
  }
}

TEST(ResampleTest, SixteenKilohertzPassesThroughUnchanged) {
  Resampler resampler = make(16000);
  const std::vector<float> input = noise(1001);
  std::vector<float> out;
  ASSERT_TRUE(resampler.push(std::span(input).first(1), out).has_value());
  // A single sample comes out at once, since the pass-through does not wait for a chunk.
  EXPECT_EQ(out.size(), 1U);
  ASSERT_TRUE(resampler.push(std::span(input).subspan(1), out).has_value());
  resampler.flush(out);
  EXPECT_EQ(out, input);
}

TEST(ResampleTest, RefusesRateZeroAndPushesAfterFlush) {
  const auto zero = Resampler::create(0);
  ASSERT_FALSE(zero.has_value());
  EXPECT_EQ(zero.error().text(), "audio.format: sample rate must be positive");

  // Both rates are needed because the pass-through leaves push and flush early, yet must still
  // remember that it has finished.
  for (const std::uint32_t rate : {16000U, 48000U}) {
    SCOPED_TRACE(rate);
    Resampler resampler = make(rate);
    std::vector<float> out;
    const std::vector<float> input = noise(1000);
    ASSERT_TRUE(resampler.push(input, out).has_value());
    resampler.flush(out);
    const std::size_t flushed = out.size();
    resampler.flush(out);
    EXPECT_EQ(out.size(), flushed);  // a second flush adds nothing
    const auto late = resampler.push(input, out);
    ASSERT_FALSE(late.has_value());
    EXPECT_EQ(late.error().text(), "audio.format: resampler already finished");
    // The refused push must leave the output as it was.
    EXPECT_EQ(out.size(), flushed);
  }
}

}  // namespace
}  // namespace vorn::audio
