#include "bridge/header_text.h"

#include <gtest/gtest.h>

namespace vorn::bridge {
namespace {

struct DecodeCase {
  std::string_view sent;
  HeaderCharset charset;
  std::optional<std::string> expected;
};

TEST(HeaderTextTest, DecodesUriComponentEncodedNames) {
  const DecodeCase cases[] = {
      {"plain.txt", HeaderCharset::visible, "plain.txt"},
      {"%E8%AF%BE%E7%A8%8B%201.pdf", HeaderCharset::visible, "课程 1.pdf"},
      {"a%2Fb", HeaderCharset::visible, "a/b"},  // decoding never interprets the result
      {"%e8%af%be", HeaderCharset::visible, "课"},
      {"", HeaderCharset::visible, ""},
      // Not UTF-8 once decoded: a lone continuation byte, an overlong slash.
      {"%80", HeaderCharset::visible, std::nullopt},
      {"%C0%AF", HeaderCharset::visible, std::nullopt},
      // Broken escapes.
      {"%", HeaderCharset::visible, std::nullopt},
      {"%4", HeaderCharset::visible, std::nullopt},
      {"%G1", HeaderCharset::visible, std::nullopt},
      // Raw characters an encoder never leaves in place.
      {"a b", HeaderCharset::visible, std::nullopt},
      {"a\tb", HeaderCharset::visible, std::nullopt},
      {"\xE8\xAF\xBE", HeaderCharset::visible, std::nullopt},
      {"a b", HeaderCharset::printable_or_tab, "a b"},
      {"a\tb", HeaderCharset::printable_or_tab, "a\tb"},
      {"a\x7F", HeaderCharset::printable_or_tab, std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(decode_name_header(c.sent, c.charset), c.expected) << "sent: " << c.sent;
  }
}

}  // namespace
}  // namespace vorn::bridge
