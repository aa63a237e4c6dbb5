/*
 * Checks the speech hysteresis alone on hand-made probabilities, then the whole detector on sample
 * streams. decide_all and push_frames reduce a run to a list of events, pairing each change with
 * the index of the window or frame that returned it, so the timestamp and the moment of reporting
 * are both compared. For the speech fixture, the network is held to reference probabilities, and
 * the expected events come from running the hysteresis over those same references.
 */
#include "audio/vad_detector.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <limits>
#include <ostream>
#include <utility>
#include <vector>

#include "audio/frame.h"
#include "audio/vad_test_data.h"

namespace vorn::audio {

// GoogleTest finds this through argument-dependent lookup, so it has to stay in SpeechChange's own
// namespace; inside the unnamed one below it would not be found.
void PrintTo(const SpeechChange& change, std::ostream* out) {
  *out << "{speaking " << change.speaking << ", tMs " << change.t_ms << "}";
}

namespace {

// A change together with the step (window or frame) that returned it.
using Event = std::pair<std::size_t, SpeechChange>;

std::vector<float> repeat(float p, std::size_t n) { return std::vector<float>(n, p); }

std::vector<float> concat(std::initializer_list<std::vector<float>> parts) {
  std::vector<float> all;
  for (const auto& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

// Each call starts a fresh hysteresis, silent and at window 0, so an event's index is also its
// window number on the timeline.
std::vector<Event> decide_all(const std::vector<float>& probabilities) {
  SpeechHysteresis hysteresis;
  std::vector<Event> events;
  for (std::size_t w = 0; w < probabilities.size(); ++w) {
    if (auto change = hysteresis.decide(probabilities[w])) events.emplace_back(w, *change);
  }
  return events;
}

std::vector<Event> push_frames(VoiceDetector& detector, const std::vector<std::int16_t>& samples) {
  std::vector<Event> events;
  for (std::size_t f = 0; f * kFrameSamples < samples.size(); ++f) {
    // The last chunk may be shorter than a frame; the minimum keeps the span inside the vector.
    const std::size_t size = std::min(kFrameSamples, samples.size() - f * kFrameSamples);
    if (auto change = detector.push_frame({samples.data() + f * kFrameSamples, size})) {
      events.emplace_back(f, *change);
    }
  }
  return events;
}

TEST(SpeechHysteresisTest, FlipsOnlyAfterFullRunsOfCountingWindows) {
  constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
  const auto speaking_from_0 = repeat(0.9F, 3);  // {true, 0} after window 2
  struct Case {
    const char* name;
    std::vector<float> probabilities;
    std::vector<Event> expected;
  };
  // Times are window indices times 32 ms. In the first case windows 10 to 12 count, so the change
  // returns at 12 stamped 10 × 32 = 320. Where 0.25 at window 18 breaks the end run, windows 19 to
  // 34 make a new one, stamped 19 × 32 = 608.
  const Case cases[] = {
      {"start stamped with the first of three windows",
       concat({repeat(0.1F, 10), repeat(0.5F, 3)}),
       {{12, {true, 320}}}},
      {"a window below 0.35 restarts the count",
       concat({repeat(0.1F, 10), {0.5F, 0.30F}, repeat(0.5F, 3)}),
       {{14, {true, 384}}}},
      {"0.35 itself counts", repeat(0.35F, 3), {{2, {true, 0}}}},
      {"capture starting in speech", repeat(0.9F, 5), {{2, {true, 0}}}},
      {"NaN breaks a start run", {0.9F, 0.9F, kNaN, 0.9F, 0.9F, 0.9F}, {{5, {true, 96}}}},
      {"end stamped with the first of sixteen quiet windows",
       concat({speaking_from_0, repeat(0.9F, 2), repeat(0.1F, 16)}),
       {{2, {true, 0}}, {20, {false, 160}}}},
      {"0.25 is not below 0.25 and restarts the end count",
       concat({speaking_from_0, repeat(0.1F, 15), {0.25F}, repeat(0.1F, 16)}),
       {{2, {true, 0}}, {34, {false, 608}}}},
      {"NaN breaks an end run",
       concat({speaking_from_0, repeat(0.1F, 15), {kNaN}, repeat(0.1F, 15)}),
       {{2, {true, 0}}}},
      {"speech may start again after it ended",
       concat({speaking_from_0, repeat(0.0F, 16), repeat(0.6F, 3)}),
       {{2, {true, 0}}, {18, {false, 96}}, {21, {true, 608}}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(decide_all(c.probabilities), c.expected);
  }
}

TEST(VoiceDetectorTest, FollowsTheReferenceWindowByWindowAsFramesArrive) {
  const std::vector<std::int16_t> samples = testing::speech_samples();
  const std::vector<float> reference = testing::reference_probabilities();
  ASSERT_EQ(samples.size() % kFrameSamples, 0U) << "the fixture is whole frames";
  VoiceDetector detector(VadModel::embedded());
  std::vector<Event> events;
  for (std::size_t f = 0; f * kFrameSamples < samples.size(); ++f) {
    const auto change = detector.push_frame({samples.data() + f * kFrameSamples, kFrameSamples});
    if (change) events.emplace_back(f, *change);
    // A window runs on the frame that brings its 512th sample, not before.
    const auto windows = static_cast<std::size_t>(detector.windows());
    // The division drops the unfinished window: after one frame 320 / 512 is 0, after two 640 /
    // 512 is 1.
    ASSERT_EQ(windows, (f + 1) * kFrameSamples / kVadWindowSamples) << "frame " << f;
    if (windows > 0) {
      // A frame that completes no window compares the previous window's probability again.
      EXPECT_NEAR(detector.last_probability(), reference[windows - 1], 1e-4) << "frame " << f;
    }
  }
  EXPECT_EQ(static_cast<std::size_t>(detector.windows()), reference.size());

  // Its changes are those of the reference probabilities, each returned by
  // the frame that completes the deciding window.
  std::vector<Event> expected;
  for (const auto& [w, change] : decide_all(reference)) {
    // Window w ends at sample index (w + 1) × 512 - 1, and dividing by the frame size finds the
    // frame holding it: window 2 ends at 1535, which lies in frame 4.
    expected.emplace_back(((w + 1) * kVadWindowSamples - 1) / kFrameSamples, change);
  }
  // One start and one end; without this check, two empty lists would also compare equal.
  ASSERT_EQ(expected.size(), 2U) << "the fixture holds one stretch of speech";
  EXPECT_TRUE(expected[0].second.speaking);
  EXPECT_EQ(events, expected);
}

TEST(VoiceDetectorTest, DigitalSilenceNeverStartsSpeech) {
  VoiceDetector detector(VadModel::embedded());
  // 160,000 samples make 312 full windows, with half a window left pending.
  const std::vector<std::int16_t> ten_seconds(10 * 16000, 0);
  EXPECT_TRUE(push_frames(detector, ten_seconds).empty());
}

TEST(VoiceDetectorTest, RunsNoWindowBeforeItsLastSampleArrives) {
  VoiceDetector detector(VadModel::embedded());
  const std::vector<std::int16_t> almost_a_window(kVadWindowSamples - 1, 12000);
  EXPECT_EQ(detector.push_frame(almost_a_window), std::nullopt);
  EXPECT_EQ(detector.windows(), 0);
  // NaN is the value held before the first window, so it confirms that the model has not run yet.
  EXPECT_TRUE(std::isnan(detector.last_probability()));
  const std::int16_t last = 12000;
  detector.push_frame({&last, 1});
  EXPECT_EQ(detector.windows(), 1);
}

TEST(VoiceDetectorTest, CaptureStartingInSpeechStartsAtZeroAfterTheThirdWindow) {
  // Zero weights and a large decoder bias: every window reads as speech.
  std::vector<float> blob(kVadBlobValues, 0.0F);
  // The blob's last value is the decoder bias. With zero weights the sum stays 10, and its
  // sigmoid, about 0.99995, is far above the start threshold.
  blob.back() = 10.0F;
  const auto model = VadModel::from_blob(blob);
  ASSERT_TRUE(model.has_value());
  VoiceDetector detector(*model);
  // The third window ends with sample 1536, in frame 4.
  const std::vector<Event> expected = {{4, {true, 0}}};
  EXPECT_EQ(push_frames(detector, std::vector<std::int16_t>(10 * kFrameSamples, 1000)), expected);
}

}  // namespace
}  // namespace vorn::audio
