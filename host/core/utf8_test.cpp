/*
 * Checks the validator and the lossy decoder with tables of byte strings, many of them at the
 * edges of what UTF-8 allows, such as U+10FFFF and the first value above it.
 */
#include "core/utf8.h"

#include <gtest/gtest.h>

namespace vorn {
namespace {

TEST(Utf8Test, AcceptsWellFormedTextOnly) {
  const std::pair<std::string_view, bool> cases[] = {
      {"", true},
      {"plain", true},
      {"未分类", true},
      {"\xF0\x9F\x8E\x93", true},   // U+1F393
      {"\xF4\x8F\xBF\xBF", true},   // U+10FFFF
      {"\x80", false},              // continuation without a lead
      {"\xC0\xAF", false},          // overlong "/"
      {"\xE0\x80\xAF", false},      // overlong "/"
      {"\xED\xA0\x80", false},      // surrogate
      {"\xF4\x90\x80\x80", false},  // above U+10FFFF
      {"\xE6\x9C\xAA\xE5", false},  // cut short
      {"\xFF", false},
  };
  for (const auto& [text, valid] : cases) EXPECT_EQ(is_valid_utf8(text), valid) << text;
}

// A subpart ends before the first byte that cannot continue it. E2 82 is a good start of three
// bytes, so it gives one U+FFFD and the x after it stays; in E0 80 80 the first 80 may not follow
// E0, so each byte gives its own.
TEST(Utf8Lossy, ReplacesEachMaximalInvalidSubpart) {
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"", ""},
      {"plain", "plain"},
      {"caf\xC3\xA9 \xE6\x97\xA5 \xF0\x9F\x98\x80", "caf\xC3\xA9 \xE6\x97\xA5 \xF0\x9F\x98\x80"},
      {"\x80", "\uFFFD"},
      {"a\xBF\xBF", "a\uFFFD\uFFFD"},
      {"\xC3", "\uFFFD"},
      {"\xE2\x82", "\uFFFD"},
      {"\xE2\x82x", "\uFFFDx"},
      {"\xF0\x9F\x98", "\uFFFD"},
      {"\xC0\x80", "\uFFFD\uFFFD"},
      {"\xE0\x80\x80", "\uFFFD\uFFFD\uFFFD"},
      {"\xED\xA0\x80", "\uFFFD\uFFFD\uFFFD"},
      {"\xF4\x90\x80\x80", "\uFFFD\uFFFD\uFFFD\uFFFD"},
      {"\xF5", "\uFFFD"},
      {"\xFF\xFE", "\uFFFD\uFFFD"},
      {"\xF4\x8F\xBF\xBF", "\xF4\x8F\xBF\xBF"},
      {"a\xFF"
       "b",
       "a\uFFFD"
       "b"},
      {"\xC0\xAF", "\uFFFD\uFFFD"},
  };
  for (const auto& [bytes, text] : cases) {
    // PrintToString escapes the raw bytes, which keeps a failure message readable.
    EXPECT_EQ(utf8_lossy(bytes), text) << ::testing::PrintToString(std::string(bytes));
  }
}

}  // namespace
}  // namespace vorn
