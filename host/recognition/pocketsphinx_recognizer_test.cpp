/*
 * Runs a real PocketSphinx recogniser over LibriVox recordings and plain silence, and checks the
 * text, the times and the reported key terms. Audio goes through `decode`, which feeds it frame by
 * frame, lets `collect` sort the events by kind, and finishes the utterance so that speech still
 * open at the end is reported too. The tests then look at finals, partials and endpoints
 * separately. Each test that decodes opens its own recogniser, because times count from the first
 * sample a recogniser was given and would otherwise run on from earlier audio.
 */
#include "recognition/pocketsphinx_recognizer.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>

#include "recognition/testing/librivox.h"

namespace vorn::recognition {
namespace {

using ::testing::HasSubstr;
using testing::read_recording;

// At 16 kHz, 320 samples last 320 / 16000 = 0.02 s.
constexpr std::size_t kFrameSamples = 320;

// Events of one kind keep their order here, but the order between kinds is lost: a test cannot
// tell whether a partial came before an endpoint.
struct Decoded {
  std::vector<FinalResult> finals;
  std::vector<PartialResult> partials;
  std::vector<Endpoint> endpoints;
};

void collect(Decoded& decoded, RecognitionEvents events) {
  for (auto& event : events) {
    if (auto* final = std::get_if<FinalResult>(&event)) decoded.finals.push_back(std::move(*final));
    if (auto* partial = std::get_if<PartialResult>(&event)) {
      decoded.partials.push_back(std::move(*partial));
    }
    if (auto* endpoint = std::get_if<Endpoint>(&event)) decoded.endpoints.push_back(*endpoint);
  }
}

// Feeds the audio in 20 ms frames, then finishes the utterance.
Decoded decode(Recognizer& recognizer, const std::vector<std::int16_t>& audio) {
  Decoded decoded;
  for (std::size_t at = 0; at < audio.size(); at += kFrameSamples) {
    // The last frame may be short: 16100 samples give 50 full frames and one of 100, and the `min`
    // keeps `subspan` inside the audio.
    const auto frame = std::span(audio).subspan(at, std::min(kFrameSamples, audio.size() - at));
    collect(decoded, *recognizer.accept(frame));
  }
  collect(decoded, *recognizer.finish_utterance());
  return decoded;
}

// The spaces around each final keep words of neighbouring utterances apart. A phrase split over
// two finals does not match either, since two spaces then stand between its halves.
std::string all_text(const Decoded& decoded) {
  std::string text;
  for (const auto& final : decoded.finals) text += " " + final.text + " ";
  return text;
}

// Throws when the model does not open, so the test fails with the error's text before any
// recogniser is used.
std::unique_ptr<Recognizer> open(std::vector<std::string> keyterms = {}) {
  auto recognizer = pocketsphinx_factory(default_model_root())({std::move(keyterms)});
  if (!recognizer) throw std::runtime_error(recognizer.error().text());
  return std::move(*recognizer);
}

// Words and times of every final: in order, inside the utterance and the audio.
void expect_sound_times(const Decoded& decoded, std::int64_t audio_ms) {
  // Carried across finals, so order is checked between utterances as well as inside one: after a
  // word ending at 520 ms, a start at 510 ms fails.
  std::int64_t previous_end = 0;
  for (const auto& final : decoded.finals) {
    // Must hold before `front()` and `back()` are called below.
    ASSERT_FALSE(final.words.empty());
    EXPECT_EQ(final.start_ms, final.words.front().start_ms);
    EXPECT_EQ(final.end_ms, final.words.back().end_ms);
    for (const auto& word : final.words) {
      EXPECT_GE(word.start_ms, previous_end) << word.text;
      EXPECT_LE(word.start_ms, word.end_ms) << word.text;
      EXPECT_LE(word.end_ms, audio_ms) << word.text;
      EXPECT_GE(word.confidence, 0.0);
      EXPECT_LE(word.confidence, 1.0);
      // A bracket would be a pronunciation mark, as in "read(2)", left on the word.
      EXPECT_EQ(word.text.find('('), std::string::npos) << word.text;
      previous_end = word.end_ms;
    }
  }
}

TEST(PocketsphinxRecognizer, RecognisesTheRecordingsWithSoundTimes) {
  // Key words of each transcript that the engine gets right.
  const std::vector<std::string> key_words = {"leisure", "young man", "selfish", "respectable",
                                              "might even have been"};
  const auto& recordings = testing::librivox_recordings();
  // Recordings and key words are paired by index, so a new recording needs its entry at the same
  // place in `key_words`.
  for (std::size_t i = 0; i < recordings.size(); ++i) {
    const auto audio = read_recording(recordings[i]);
    ASSERT_FALSE(audio.empty()) << recordings[i].name;
    auto fresh = open();
    const Decoded decoded = decode(*fresh, audio);
    EXPECT_THAT(all_text(decoded), HasSubstr(key_words[i])) << recordings[i].name;
    EXPECT_FALSE(decoded.partials.empty());
    // Multiplying before dividing keeps the milliseconds: 24000 samples give 24000 * 1000 / 16000
    // = 1500.
    expect_sound_times(decoded, static_cast<std::int64_t>(audio.size()) * 1000 / kSampleRate);
  }
}

TEST(PocketsphinxRecognizer, PauseEndsTheUtteranceWithAnEndpoint) {
  // Two recordings with a second and a half of silence between them.
  const auto& recordings = testing::librivox_recordings();
  auto audio = read_recording(recordings[1]);
  const auto first_ms = static_cast<std::int64_t>(audio.size()) * 1000 / kSampleRate;
  audio.resize(audio.size() + 24000, 0);
  const auto second = read_recording(recordings[4]);
  audio.insert(audio.end(), second.begin(), second.end());
  // One more second of silence lets a pause, and not the final flush, end the second utterance;
  // the test expects an endpoint for both.
  audio.resize(audio.size() + 16000, 0);

  auto recognizer = open();
  const Decoded decoded = decode(*recognizer, audio);
  ASSERT_GE(decoded.finals.size(), 2u);
  ASSERT_GE(decoded.endpoints.size(), 2u);
  EXPECT_THAT(decoded.finals[0].text, HasSubstr("young man"));
  EXPECT_LE(decoded.finals[0].end_ms, first_ms + 200);
  EXPECT_THAT(decoded.finals[1].text, HasSubstr("himself"));
  // The second recording begins 1500 ms after the first ends, so this leaves 100 ms of tolerance.
  EXPECT_GE(decoded.finals[1].start_ms, first_ms + 1400);
  EXPECT_EQ(decoded.endpoints[0].t_ms, decoded.finals[0].end_ms);
  expect_sound_times(decoded, static_cast<std::int64_t>(audio.size()) * 1000 / kSampleRate);
}

TEST(PocketsphinxRecognizer, FinishingMidUtteranceFlushesWhatWasHeard) {
  auto recognizer = open();
  const auto audio = read_recording(testing::librivox_recordings()[0]);
  Decoded decoded;
  // Half the recording goes in as a single block; `accept` is not tied to the 20 ms frames used
  // elsewhere.
  collect(decoded, *recognizer->accept(std::span(audio).first(audio.size() / 2)));
  EXPECT_TRUE(decoded.finals.empty());
  collect(decoded, *recognizer->finish_utterance());
  ASSERT_EQ(decoded.finals.size(), 1u);
  EXPECT_THAT(decoded.finals[0].text, HasSubstr("leisure"));
  // Nothing left: finishing again gives nothing.
  EXPECT_TRUE(recognizer->finish_utterance()->empty());
}

TEST(PocketsphinxRecognizer, KeyTermsAreMixedInAndUnknownWordsSkipped) {
  auto recognizer =
      open({"John Dashwood", "prudently", "xqzvbt transform", "John Dashwood", "leisure"});
  const TermReport terms = recognizer->terms();
  // Five terms go in, but the repeated name is dropped before counting. Of the four left, "xqzvbt
  // transform" is skipped as a whole because one of its words is unknown.
  EXPECT_EQ(terms.offered, 4u);
  EXPECT_EQ(terms.sent, 3u);
  EXPECT_EQ(terms.skipped, 1u);
  // The general model alone hears "guess what" for the name.
  const Decoded decoded = decode(*recognizer, read_recording(testing::librivox_recordings()[0]));
  EXPECT_THAT(all_text(decoded), HasSubstr("john dashwood"));
}

TEST(PocketsphinxRecognizer, SilenceGivesNothing) {
  auto recognizer = open();
  // Two seconds of zeros. Without speech there is no utterance to end, hence no endpoint either.
  const Decoded decoded = decode(*recognizer, std::vector<std::int16_t>(32000, 0));
  EXPECT_TRUE(decoded.finals.empty());
  EXPECT_TRUE(decoded.endpoints.empty());
}

TEST(PocketsphinxFactory, AMissingModelFailsWithItsPath) {
  const auto opened = pocketsphinx_factory("/nonexistent/model")({});
  ASSERT_FALSE(opened);
  EXPECT_EQ(opened.error().text(), "recognition.model_missing: /nonexistent/model");
}

}  // namespace
}  // namespace vorn::recognition
