/*
 * Runs the network with two kinds of weights: the embedded ones, compared with stored onnxruntime
 * probabilities and fed silence, and synthetic blobs, which test the length check and the place of
 * the decoder bias. Where several windows run, one recurrent state passes through them all, so
 * each result depends on the windows before it.
 */
#include "audio/vad_model.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "audio/vad_test_data.h"

namespace vorn::audio {
namespace {

// Zero weights make every layer output 0, so p is the sigmoid of the last
// value of the blob, the decoder bias.
std::vector<float> blob_with_decoder_bias(float bias) {
  std::vector<float> blob(kVadBlobValues, 0.0F);
  blob.back() = bias;
  return blob;
}

TEST(VadModelTest, MatchesOnnxruntimeOnEveryWindowOfTheSpeechFixture) {
  const std::vector<std::int16_t> samples = testing::speech_samples();
  const std::vector<float> reference = testing::reference_probabilities();
  // The division drops a trailing partial window, and the equality keeps the sample reads below
  // within the fixture.
  ASSERT_EQ(reference.size(), samples.size() / kVadWindowSamples);

  const VadModel& model = VadModel::embedded();
  VadRecurrentState state;
  std::array<float, kVadInputSamples> x{};  // the first window's context is silence
  for (std::size_t w = 0; w < reference.size(); ++w) {
    // The last 64 samples of the previous window become the context, so this copy must come before
    // the loop that overwrites them.
    std::copy(x.end() - kVadContextSamples, x.end(), x.begin());
    for (std::size_t i = 0; i < kVadWindowSamples; ++i) {
      // Dividing by 32768 maps the 16-bit range to [-1, 1), with -32768 giving exactly -1.
      x[kVadContextSamples + i] = static_cast<float>(samples[w * kVadWindowSamples + i]) / 32768.0F;
    }
    EXPECT_NEAR(model.window(state, x), reference[w], 1e-4) << "window " << w;
  }
}

TEST(VadModelTest, DigitalSilenceStaysWellBelowTheEndThreshold) {
  const VadModel& model = VadModel::embedded();
  VadRecurrentState state;
  const std::array<float, kVadInputSamples> silence{};
  for (int w = 0; w < 100; ++w) EXPECT_LT(model.window(state, silence), 0.1F) << "window " << w;
}

TEST(VadModelTest, RefusesBlobsOfAnyOtherLength) {
  // Empty, one value short and one value long: both edges of the only accepted length.
  for (const std::size_t length : {std::size_t{0}, kVadBlobValues - 1, kVadBlobValues + 1}) {
    const std::vector<float> blob(length, 0.0F);
    const auto model = VadModel::from_blob(blob);
    ASSERT_FALSE(model.has_value()) << length;
    EXPECT_EQ(model.error().text(), "weights blob has unexpected length");
  }
}

TEST(VadModelTest, SlicesTheDecoderBiasFromTheEndOfTheBlob) {
  const auto model = VadModel::from_blob(blob_with_decoder_bias(2.0F));
  ASSERT_TRUE(model.has_value()) << model.error().text();
  VadRecurrentState state;
  std::array<float, kVadInputSamples> x{};
  std::ranges::generate(x, [n = 0]() mutable { return std::sin(0.1F * static_cast<float>(n++)); });
  // The sigmoid of 2 is about 0.881; a nonzero input shows that the zero weights cancel it.
  EXPECT_NEAR(model->window(state, x), 1.0F / (1.0F + std::exp(-2.0F)), 1e-6);
}

}  // namespace
}  // namespace vorn::audio
