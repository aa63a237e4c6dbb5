/*
 * Checks each padding length and the rejection of missing or misplaced padding, the '-' and '_'
 * alphabet and spaces.
 */
#include "bridge/base64.h"

#include <gtest/gtest.h>

namespace vorn::bridge {
namespace {

TEST(Base64Test, DecodesPaddedStandardBase64Only) {
  // The binary case gives its length of 4, as its leading null byte would otherwise end the
  // string.
  const std::pair<std::string_view, std::optional<std::string>> cases[] = {
      {"", ""},
      {"Zg==", "f"},
      {"Zm8=", "fo"},
      {"Zm9v", "foo"},
      {"AAEC/w==", std::string("\0\1\2\xff", 4)},
      {"Zg", std::nullopt},
      {"Zg=a", std::nullopt},
      {"Z===", std::nullopt},
      {"Zm9v-_==", std::nullopt},
      {"Zm 9", std::nullopt},
  };
  for (const auto& [text, bytes] : cases) EXPECT_EQ(decode_base64(text), bytes) << text;
}

}  // namespace
}  // namespace vorn::bridge
