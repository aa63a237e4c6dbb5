#include "recognition/pocketsphinx_language_model.h"

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cstdlib>
#include <string>

#include "recognition/term_model.h"

namespace vorn::recognition::sphinx {

namespace {

constexpr const char* kSearchName = "vorn";
// The share of probability the key terms get: enough that a term beats a
// similar-sounding phrase, little enough that they are not heard in noise.
constexpr float kTermWeight = 0.1f;

// The engine reads models only from files, so the terms' model passes
// through a private temporary file that is gone once read.
Result<Ngram> read_arpa_text(ps_decoder_t* decoder, const std::string& arpa) {
  std::string path = (std::filesystem::temp_directory_path() / "vorn-terms-XXXXXX").string();
  const int fd = ::mkstemp(path.data());
  if (fd < 0) return fail("recognition.engine_failed", "term model file");
  const bool written = ::write(fd, arpa.data(), arpa.size()) == static_cast<ssize_t>(arpa.size());
  ::close(fd);
  Ngram model(written ? ngram_model_read(ps_get_config(decoder), path.c_str(), NGRAM_ARPA,
                                         ps_get_logmath(decoder))
                      : nullptr);
  ::unlink(path.c_str());
  if (!model) return fail("recognition.engine_failed", "term model");
  return model;
}

// Both models stay referenced by the mix; our own references go with the
// handles.
Result<Ngram> mix(ps_decoder_t* decoder, Ngram general, Ngram terms) {
  std::array<ngram_model_t*, 2> models = {general.get(), terms.get()};
  std::array<char*, 2> names = {const_cast<char*>("general"), const_cast<char*>("terms")};
  const std::array<float32, 2> weights = {1.0f - kTermWeight, kTermWeight};
  Ngram mixed(
      ngram_model_set_init(ps_get_config(decoder), models.data(), names.data(), weights.data(), 2));
  if (!mixed) return fail("recognition.engine_failed", "model mix");
  return mixed;
}

}  // namespace

Result<TermReport> install_language_model(ps_decoder_t* decoder,
                                          const std::filesystem::path& general_path,
                                          const std::vector<std::string>& keyterms) {
  Ngram general(ngram_model_read(ps_get_config(decoder), general_path.c_str(), NGRAM_AUTO,
                                 ps_get_logmath(decoder)));
  if (!general) return fail("recognition.model_corrupt", general_path.string());
  const TermSelection selection = select_terms(keyterms, [decoder](std::string_view word) {
    const std::string text(word);
    char* pronunciation = ps_lookup_word(decoder, text.c_str());
    const bool known = pronunciation != nullptr;
    std::free(pronunciation);
    return known;
  });
  Ngram model = std::move(general);
  if (!selection.terms.empty()) {
    Ngram terms = VORN_TRY(read_arpa_text(decoder, term_arpa(selection)));
    model = VORN_TRY(mix(decoder, std::move(model), std::move(terms)));
  }
  if (ps_set_lm(decoder, kSearchName, model.get()) < 0 || ps_set_search(decoder, kSearchName) < 0) {
    return fail("recognition.engine_failed", "language model");
  }
  return selection.report;
}

}  // namespace vorn::recognition::sphinx
