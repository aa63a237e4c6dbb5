/*
 * Prepares key terms for the engine in two steps: `select_terms` normalises, filters and counts
 * them, and `term_arpa` writes the chosen ones as ARPA text. The second step relies on the first
 * for lower-case terms that have at least one word.
 */
#include "recognition/term_model.h"

#include <cmath>
#include <cstdio>
#include <set>
#include <utility>

namespace vorn::recognition {

namespace {

std::vector<std::string> lower_words(std::string_view term) {
  std::vector<std::string> words;
  std::string word;
  for (const char c : term) {
    if (c == ' ' || c == '\t' || c == '\n' || c == '\r') {
      // A moved-from string has no promised content, so the `clear` below is needed before the
      // next word.
      if (!word.empty()) words.push_back(std::move(word));
      word.clear();
      continue;
    }
    // The cast matters for bytes above 127: `tolower` is undefined for negative values.
    word += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  if (!word.empty()) words.push_back(std::move(word));
  return words;
}

std::string joined(const std::vector<std::string>& words) {
  std::string text;
  for (const auto& word : words) text += (text.empty() ? "" : " ") + word;
  return text;
}

std::string log10_text(double probability) {
  char text[32];
  std::snprintf(text, sizeof text, "%.4f", std::log10(probability));
  return text;
}

}  // namespace

TermSelection select_terms(const std::vector<std::string>& offered,
                           const std::function<bool(std::string_view)>& known_word) {
  TermSelection selection;
  std::set<std::string> seen;
  for (const auto& term : offered) {
    // Only selected terms use up the limit; skipped ones do not.
    if (selection.terms.size() >= kMaxKeyterms) break;
    auto words = lower_words(term);
    // Terms are remembered before the dictionary check, so a repeated unknown term is counted as
    // skipped just once.
    if (words.empty() || !seen.insert(joined(words)).second) continue;
    ++selection.report.offered;
    bool known = true;
    for (const auto& word : words) known = known && known_word(word);
    if (!known) {
      ++selection.report.skipped;
      continue;
    }
    ++selection.report.sent;
    selection.terms.push_back(std::move(words));
  }
  return selection;
}

std::string term_arpa(const TermSelection& selection) {
  if (selection.terms.empty()) return {};
  // Sets drop words and pairs shared between terms, so their sizes can serve as the counts in the
  // header.
  std::set<std::string> unigrams = {"<s>", "</s>"};
  std::set<std::pair<std::string, std::string>> bigrams;
  for (const auto& words : selection.terms) {
    bigrams.emplace("<s>", words.front());
    for (std::size_t i = 0; i < words.size(); ++i) {
      unigrams.insert(words[i]);
      // "fourier transform" gives the pairs "fourier transform" and "transform </s>", besides the
      // "<s> fourier" added above.
      bigrams.emplace(words[i], i + 1 < words.size() ? words[i + 1] : "</s>");
    }
  }
  // Uniform probabilities: the mix weight, not these, decides how strongly
  // the terms pull.
  const std::string unigram_prob = log10_text(1.0 / static_cast<double>(unigrams.size() - 1));
  // This is -0.3010. The unigram value leaves out <s>: with four entries it is log10(1/3), or
  // -0.4771.
  const std::string bigram_prob = log10_text(0.5);
  std::string arpa = "\\data\\\nngram 1=" + std::to_string(unigrams.size()) +
                     "\nngram 2=" + std::to_string(bigrams.size()) + "\n\n\\1-grams:\n";
  for (const auto& word : unigrams) {
    // The sentence start is never predicted, only conditioned on.
    arpa += (word == "<s>" ? std::string("-99.0000") : unigram_prob) + " " + word + " -0.3010\n";
  }
  arpa += "\n\\2-grams:\n";
  for (const auto& [first, second] : bigrams)
    arpa.append(bigram_prob).append(" ").append(first).append(" ").append(second).append("\n");
  arpa += "\n\\end\\\n";
  return arpa;
}

}  // namespace vorn::recognition
