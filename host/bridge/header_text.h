// Header values of raw-body commands that carry names arrive as the page's
// URI-component encoding of UTF-8 text; these helpers take them apart.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace vorn::bridge {

enum class HeaderCharset {
  visible,           // 0x21..0x7E: what an encoded name can contain
  printable_or_tab,  // 0x20..0x7E and tab
};

bool header_chars_ok(std::string_view value, HeaderCharset charset);

// Percent-decodes `value` and requires the bytes to be valid UTF-8. nullopt
// when a character is outside the charset, a "%" is not followed by two hex
// digits, or the decoded bytes are not UTF-8.
std::optional<std::string> decode_name_header(std::string_view value, HeaderCharset charset);

}  // namespace vorn::bridge
