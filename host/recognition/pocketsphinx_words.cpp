/*
 * Turns the engine's segment list into plain words with millisecond times, leaving out fillers.
 * Both walkers release the `Segments` handle and so own the raw iterator: it must run to its end,
 * where the engine frees it, or be freed by hand.
 */
#include "recognition/pocketsphinx_words.h"

#include <algorithm>
#include <string>

namespace vorn::recognition::sphinx {

// The empty test comes first because `front()` is undefined on an empty view.
bool is_filler(std::string_view word) {
  return word.empty() || word.front() == '<' || word.front() == '[' || word.front() == '+';
}

std::string_view without_variant(std::string_view word) {
  const auto open = word.rfind('(');
  // A bracket at position 0 leaves the word whole, so a non-empty word never becomes empty. In
  // "read(2)" the bracket is at 4, which gives "read".
  if (open == std::string_view::npos || open == 0 || !word.ends_with(')')) return word;
  return word.substr(0, open);
}

std::vector<RecognizedWord> utterance_words(ps_decoder_t* decoder, Segments segments,
                                            std::int64_t limit_ms) {
  std::vector<RecognizedWord> words;
  logmath_t* logmath = ps_get_logmath(decoder);
  std::int64_t last_end_ms = 0;
  // ps_seg_next frees the iterator when it reaches the end.
  for (ps_seg_t* segment = segments.release(); segment != nullptr; segment = ps_seg_next(segment)) {
    const std::string_view word = ps_seg_word(segment);
    if (is_filler(word)) continue;
    int first_frame = 0;
    int last_frame = 0;
    ps_seg_frames(segment, &first_frame, &last_frame);
    std::int32_t acoustic = 0, language = 0, backoff = 0;
    const double posterior =
        logmath_exp(logmath, ps_seg_prob(segment, &acoustic, &language, &backoff));
    // Times never run backwards or past the audio, whatever the search says.
    const std::int64_t start_ms = std::clamp(first_frame * kFrameMs, last_end_ms, limit_ms);
    // The last frame is inclusive, hence the + 1: frames 10 to 29 give 100 to 300 ms.
    const std::int64_t end_ms = std::clamp((last_frame + 1) * kFrameMs, start_ms, limit_ms);
    last_end_ms = end_ms;
    words.push_back(
        {std::string(without_variant(word)), start_ms, end_ms, std::clamp(posterior, 0.0, 1.0)});
  }
  return words;
}

std::optional<std::int64_t> first_word_start_ms(Segments segments) {
  for (ps_seg_t* segment = segments.release(); segment != nullptr; segment = ps_seg_next(segment)) {
    if (is_filler(ps_seg_word(segment))) continue;
    int first_frame = 0;
    int last_frame = 0;
    ps_seg_frames(segment, &first_frame, &last_frame);
    // Leaving the loop early skips the engine's own cleanup.
    ps_seg_free(segment);
    return first_frame * kFrameMs;
  }
  return std::nullopt;
}

}  // namespace vorn::recognition::sphinx
