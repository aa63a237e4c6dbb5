// PocketSphinx and SphinxBase, wrapped once: owning handles for the
// configuration, the decoder and n-gram models. Only the PocketSphinx
// recogniser's files include this.
#pragma once

#include <memory>

#include <pocketsphinx.h>
#include <sphinxbase/ngram_model.h>

namespace vorn::recognition::sphinx {

struct FreeConfig {
  void operator()(cmd_ln_t* config) const { cmd_ln_free_r(config); }
};
struct FreeDecoder {
  void operator()(ps_decoder_t* decoder) const { ps_free(decoder); }
};
struct FreeNgram {
  void operator()(ngram_model_t* model) const { ngram_model_free(model); }
};
struct FreeSegments {
  void operator()(ps_seg_t* segment) const { ps_seg_free(segment); }
};

// Each handle holds one reference; the library counts the others (a decoder
// keeps its configuration and language model alive by itself).
using Config = std::unique_ptr<cmd_ln_t, FreeConfig>;
using Decoder = std::unique_ptr<ps_decoder_t, FreeDecoder>;
using Ngram = std::unique_ptr<ngram_model_t, FreeNgram>;
using Segments = std::unique_ptr<ps_seg_t, FreeSegments>;

}  // namespace vorn::recognition::sphinx
