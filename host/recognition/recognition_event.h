// What a recogniser reports as audio goes in. Times are milliseconds from the
// start of the audio the recogniser was given.
#pragma once

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

namespace vorn::recognition {

struct RecognizedWord {
  std::string text;
  std::int64_t start_ms = 0;
  std::int64_t end_ms = 0;
  double confidence = 1.0;  // 0..1
};

// The current guess for the utterance in progress.
struct PartialResult {
  std::string text;
  std::int64_t start_ms = 0;
  std::int64_t end_ms = 0;
};

// An utterance that will not change any more.
struct FinalResult {
  std::string text;
  std::int64_t start_ms = 0;
  std::int64_t end_ms = 0;
  std::vector<RecognizedWord> words;
};

// The speaker paused: the utterance ended at t_ms.
struct Endpoint {
  std::int64_t t_ms = 0;
};

using RecognitionEvent = std::variant<PartialResult, FinalResult, Endpoint>;
using RecognitionEvents = std::vector<RecognitionEvent>;

}  // namespace vorn::recognition
