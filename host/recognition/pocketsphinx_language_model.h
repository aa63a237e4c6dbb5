// The language model a PocketSphinx decoder searches with: the general
// model, mixed with the course's key terms when there are any.
#pragma once

#include <filesystem>
#include <vector>

#include "core/error.h"
#include "recognition/pocketsphinx_handles.h"
#include "recognition/recognizer.h"

namespace vorn::recognition::sphinx {

// Installs the model as the decoder's search and reports the terms it took.
Result<TermReport> install_language_model(ps_decoder_t* decoder,
                                          const std::filesystem::path& general,
                                          const std::vector<std::string>& keyterms);

}  // namespace vorn::recognition::sphinx
