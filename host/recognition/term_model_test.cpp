/*
 * Covers term selection and the ARPA text without the engine, using a small function in place of
 * the dictionary. The ARPA tests build their input with `select_terms`, so they also check that
 * the two steps fit together.
 */
#include "recognition/term_model.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace vorn::recognition {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

// Knows every word but two, so a test decides by spelling which terms are skipped.
bool known(std::string_view word) { return word != "zzyzx" && word != "qwfp"; }

TEST(SelectTerms, NormalisesSkipsAndCounts) {
  const auto selection = select_terms(
      {"Fourier  Transform", "fourier transform", "  ", "zzyzx transform", "eigen value", "qwfp"},
      known);
  ASSERT_EQ(selection.terms.size(), 2u);
  EXPECT_THAT(selection.terms[0], ElementsAre("fourier", "transform"));
  EXPECT_THAT(selection.terms[1], ElementsAre("eigen", "value"));
  // Repeats and empty terms are not offered terms; unknown words are skipped ones.
  EXPECT_EQ(selection.report.offered, 4u);
  EXPECT_EQ(selection.report.sent, 2u);
  // "zzyzx transform" and "qwfp"; sent and skipped together make up the four offered.
  EXPECT_EQ(selection.report.skipped, 2u);
}

TEST(SelectTerms, StopsAtTheLimit) {
  std::vector<std::string> offered;
  for (int i = 0; i < 150; ++i) offered.push_back("term" + std::to_string(i));
  const auto selection = select_terms(offered, known);
  EXPECT_EQ(selection.terms.size(), kMaxKeyterms);
  // The loop stops before it counts the 101st term, so the other 50 appear nowhere in the report.
  EXPECT_EQ(selection.report.offered, kMaxKeyterms);
}

TEST(TermArpa, CountsMatchTheListedGrams) {
  EXPECT_EQ(term_arpa({}), "");
  const auto arpa = term_arpa(select_terms({"fourier transform", "transform"}, known));
  // Unigrams: <s>, </s>, fourier, transform. Bigrams: <s> fourier,
  // fourier transform, transform </s>, <s> transform.
  EXPECT_THAT(arpa, HasSubstr("ngram 1=4\nngram 2=4\n"));
  EXPECT_THAT(arpa, HasSubstr(" fourier transform\n"));
  // Comes from "transform" as a term of its own; the longer term starts with "fourier".
  EXPECT_THAT(arpa, HasSubstr(" <s> transform\n"));
  EXPECT_THAT(arpa, HasSubstr("-99.0000 <s> "));
  EXPECT_TRUE(arpa.ends_with("\\end\\\n"));
}

}  // namespace
}  // namespace vorn::recognition
