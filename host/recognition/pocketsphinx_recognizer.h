// The PocketSphinx engine behind the Recognizer interface.
#pragma once

#include <memory>

#include "core/error.h"
#include "recognition/model_files.h"
#include "recognition/recognizer.h"

namespace vorn::recognition {

// Loads the model (seconds) and mixes the key terms into its language model.
// A model the engine cannot load fails with "recognition.model_corrupt".
Result<std::unique_ptr<Recognizer>> open_pocketsphinx(const ModelFiles& model,
                                                      const RecognizerOptions& options);

// Opens PocketSphinx recognisers on the model below `model_root`, checking
// the model's files at every open (a package may be removed meanwhile).
RecognizerFactory pocketsphinx_factory(std::filesystem::path model_root);

}  // namespace vorn::recognition
