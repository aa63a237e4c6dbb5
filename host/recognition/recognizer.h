// The portable face of an offline recogniser: 16 kHz mono samples in,
// partial and final results out. PocketSphinx is one engine behind it; a
// stronger one can stand beside it without changing the callers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "core/error.h"
#include "recognition/recognition_event.h"

namespace vorn::recognition {

inline constexpr int kSampleRate = 16000;

struct RecognizerOptions {
  // Course terms the recogniser should favour, in order of importance.
  std::vector<std::string> keyterms;
};

// How many of the offered key terms reached the recogniser.
struct TermReport {
  std::size_t offered = 0;
  std::size_t sent = 0;
  std::size_t skipped = 0;  // the dictionary lacks one of their words
};

class Recognizer {
 public:
  virtual ~Recognizer() = default;

  // Decodes more audio; gives a partial when the guess changed, and a final
  // plus an endpoint when the speaker paused.
  virtual Result<RecognitionEvents> accept(std::span<const std::int16_t> samples) = 0;

  // Ends the utterance in progress now and gives its final, if it has words.
  // This can take a noticeable time (the whole utterance is searched again).
  virtual Result<RecognitionEvents> finish_utterance() = 0;

  virtual TermReport terms() const = 0;
};

// Opens a recogniser with its model loaded; the load takes seconds.
using RecognizerFactory =
    std::function<Result<std::unique_ptr<Recognizer>>(const RecognizerOptions&)>;

}  // namespace vorn::recognition
