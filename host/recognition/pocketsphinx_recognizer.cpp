/*
 * Adapts a PocketSphinx decoder to the Recognizer interface. Opening builds the configuration, the
 * decoder and its language model, then starts the first utterance; from there an utterance is kept
 * open between calls. accept() feeds audio and returns a changed partial, or a final and an
 * endpoint once speech turns to silence. finish_utterance() closes the current utterance and
 * starts the next.
 */
#include "recognition/pocketsphinx_recognizer.h"

#include <algorithm>
#include <string>
#include <string_view>

#include "recognition/pocketsphinx_handles.h"
#include "recognition/pocketsphinx_language_model.h"
#include "recognition/pocketsphinx_words.h"

namespace vorn::recognition {

namespace {

using namespace sphinx;

// Tuned for live use on one core: a tenth of the default active models
// roughly halves the real-time factor; the phone-loop lookahead would save
// more, but it holds words back from the partials by half a second.
Result<Config> decoder_config(const ModelFiles& model) {
  const std::string hmm = model.acoustic_dir.string();
  const std::string dict = model.dictionary.string();
  // Names and values are passed as strings, like a command line, and the nullptr ends the list.
  // TRUE makes an unknown argument an error.
  Config config(cmd_ln_init(nullptr, ps_args(), TRUE, "-hmm", hmm.c_str(), "-dict", dict.c_str(),
                            "-logfn", "/dev/null", "-bestpath", "yes", "-fwdflat", "no",
                            "-maxhmmpf", "3000", "-pl_window", "0", nullptr));
  if (!config) return fail("recognition.engine_failed", "configuration");
  return config;
}

class PocketsphinxRecognizer final : public Recognizer {
 public:
  PocketsphinxRecognizer(Decoder decoder, TermReport terms)
      : decoder_(std::move(decoder)), terms_(terms) {}

  Result<void> start() {
    if (ps_start_utt(decoder_.get()) < 0) return fail("recognition.engine_failed", "start");
    return {};
  }

  Result<RecognitionEvents> accept(std::span<const std::int16_t> samples) override {
    RecognitionEvents events;
    if (samples.empty()) return events;
    // The two FALSE flags ask for the search to run now and say that this block is not the whole
    // utterance.
    if (ps_process_raw(decoder_.get(), samples.data(), samples.size(), FALSE, FALSE) < 0) {
      return fail("recognition.engine_failed", "decode");
    }
    samples_in_ += static_cast<std::int64_t>(samples.size());
    const bool speaking = ps_get_in_speech(decoder_.get()) != 0;
    // True only on the step from speech to silence, so silence that goes on does not end one
    // utterance after another.
    const bool paused = in_speech_ && !speaking;
    in_speech_ = speaking;
    if (paused) {
      // The engine heard enough silence after speech: the utterance is over.
      events = VORN_TRY(finish_utterance());
      // An utterance without words gives no final, and so no endpoint either; back() needs this
      // check.
      if (!events.empty())
        events.emplace_back(Endpoint{std::get<FinalResult>(events.back()).end_ms});
      return events;
    }
    if (speaking) {
      if (auto partial = changed_partial()) events.emplace_back(std::move(*partial));
    }
    return events;
  }

  Result<RecognitionEvents> finish_utterance() override {
    RecognitionEvents events;
    if (ps_end_utt(decoder_.get()) < 0) return fail("recognition.engine_failed", "end");
    // The words must be read after ps_end_utt() has completed the result and before start() opens
    // a new utterance, which discards it.
    auto words = utterance_words(decoder_.get(), Segments(ps_seg_iter(decoder_.get())), now_ms());
    if (!words.empty()) events.emplace_back(final_of(std::move(words)));
    // Forgotten so that the next utterance may report the same text again.
    partial_.clear();
    VORN_TRY(start());
    return events;
  }

  TermReport terms() const override { return terms_; }

 private:
  // Counts from the first sample of the session, as samples_in_ is never reset. Multiplying first
  // keeps the milliseconds: half a second of audio gives 500, where dividing first would give 0.
  std::int64_t now_ms() const { return samples_in_ * 1000 / kSampleRate; }

  std::optional<PartialResult> changed_partial() {
    std::int32_t score = 0;
    const char* hypothesis = ps_get_hyp(decoder_.get(), &score);
    const std::string text = hypothesis == nullptr ? "" : hypothesis;
    if (text.empty() || text == partial_) return std::nullopt;
    partial_ = text;
    const auto start = first_word_start_ms(Segments(ps_seg_iter(decoder_.get())));
    // Without a first word the start falls back to now, and the minimum keeps it from passing the
    // end.
    return PartialResult{text, std::min(start.value_or(now_ms()), now_ms()), now_ms()};
  }

  static FinalResult final_of(std::vector<RecognizedWord> words) {
    // Needs at least one word; finish_utterance() checks that before calling.
    FinalResult final{.start_ms = words.front().start_ms, .end_ms = words.back().end_ms};
    for (const auto& word : words) final.text += (final.text.empty() ? "" : " ") + word.text;
    final.words = std::move(words);
    return final;
  }

  Decoder decoder_;
  TermReport terms_;
  std::int64_t samples_in_ = 0;
  bool in_speech_ = false;
  std::string partial_;
};

}  // namespace

Result<std::unique_ptr<Recognizer>> open_pocketsphinx(const ModelFiles& model,
                                                      const RecognizerOptions& options) {
  const Config config = VORN_TRY(decoder_config(model));
  Decoder decoder(ps_init(config.get()));
  if (!decoder) return fail("recognition.model_corrupt", model.acoustic_dir.string());
  const TermReport terms =
      VORN_TRY(install_language_model(decoder.get(), model.language_model, options.keyterms));
  auto recognizer = std::make_unique<PocketsphinxRecognizer>(std::move(decoder), terms);
  // Comes after the language model is installed, because the engine cannot start an utterance
  // without a search.
  VORN_TRY(recognizer->start());
  return recognizer;
}

RecognizerFactory pocketsphinx_factory(std::filesystem::path model_root) {
  return [model_root = std::move(model_root)](
             const RecognizerOptions& options) -> Result<std::unique_ptr<Recognizer>> {
    // The files are checked at each opening, not when the factory is made, so a missing model
    // surfaces as that session's error.
    const ModelFiles model = VORN_TRY(locate_model(model_root));
    return open_pocketsphinx(model, options);
  };
}

}  // namespace vorn::recognition
