// Where the offline recogniser's model lives and whether it looks usable.
// Debian's pocketsphinx-en-us installs it; nothing is downloaded.
#pragma once

#include <filesystem>

#include "core/error.h"

namespace vorn::recognition {

struct ModelFiles {
  std::filesystem::path acoustic_dir;  // the hidden Markov models
  std::filesystem::path dictionary;    // word pronunciations
  std::filesystem::path language_model;
};

// VORN_SPEECH_MODEL when set, else Debian's en-us model folder.
std::filesystem::path default_model_root();

// The model's files below `root`, checked before the engine reads them: the
// engine ends the whole process on some malformed files, so a missing file
// fails with "recognition.model_missing: <path>" and one whose header is
// wrong with "recognition.model_corrupt: <path>".
Result<ModelFiles> locate_model(const std::filesystem::path& root);

}  // namespace vorn::recognition
