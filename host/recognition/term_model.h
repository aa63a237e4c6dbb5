// The course's key terms as a small language model that is mixed into the
// general one, so the recogniser prefers "fourier transform" over "four year
// trans form" when the course uses it. Pure text work: the engine reads the
// model from the ARPA text built here.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "recognition/recognizer.h"

namespace vorn::recognition {

// More terms than this dilute the mix without helping.
inline constexpr std::size_t kMaxKeyterms = 100;

struct TermSelection {
  std::vector<std::vector<std::string>> terms;  // each term as lower-case words
  TermReport report;
};

// Lower-cases and splits each term into words; skips empty terms and
// case-insensitive repeats, stops at kMaxKeyterms, and skips (counting them)
// terms with a word `known_word` does not know.
TermSelection select_terms(const std::vector<std::string>& offered,
                           const std::function<bool(std::string_view)>& known_word);

// An ARPA bigram model over the selected terms: every word of a term, each
// word followed by the next, a term beginning and ending a sentence.
// Empty when no term was selected.
std::string term_arpa(const TermSelection& selection);

}  // namespace vorn::recognition
