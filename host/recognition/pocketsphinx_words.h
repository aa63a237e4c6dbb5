// Reading words and their times out of a PocketSphinx segmentation.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "recognition/pocketsphinx_handles.h"
#include "recognition/recognition_event.h"

namespace vorn::recognition::sphinx {

// The engine's frames are 10 ms.
inline constexpr std::int64_t kFrameMs = 10;

// True for silence, sentence marks and noise fillers ("<sil>", "[NOISE]").
bool is_filler(std::string_view word);

// "read(2)" names the second pronunciation of "read".
std::string_view without_variant(std::string_view word);

// The spoken words of a finished utterance with times (kept within
// [0, limit_ms]) and posterior confidences.
std::vector<RecognizedWord> utterance_words(ps_decoder_t* decoder, Segments segments,
                                            std::int64_t limit_ms);

// Where the first spoken word of a hypothesis starts.
std::optional<std::int64_t> first_word_start_ms(Segments segments);

}  // namespace vorn::recognition::sphinx
