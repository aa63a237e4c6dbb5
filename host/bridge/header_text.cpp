/*
 * Checks the characters of a header value and undoes its percent-encoding. The charset applies to
 * the text as sent, before decoding, so "%20" may yield a space even where a raw one is refused.
 */
#include "bridge/header_text.h"

#include "core/utf8.h"

namespace vorn::bridge {

namespace {

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool char_ok(char c, HeaderCharset charset) {
  const auto byte = static_cast<unsigned char>(c);
  if (charset == HeaderCharset::visible) return byte >= 0x21 && byte <= 0x7E;
  return (byte >= 0x20 && byte <= 0x7E) || byte == '\t';
}

}  // namespace

bool header_chars_ok(std::string_view value, HeaderCharset charset) {
  for (const char c : value) {
    if (!char_ok(c, charset)) return false;
  }
  return true;
}

std::optional<std::string> decode_name_header(std::string_view value, HeaderCharset charset) {
  if (!header_chars_ok(value, charset)) return std::nullopt;
  std::string decoded;
  decoded.reserve(value.size());
  for (std::size_t i = 0; i < value.size(); ++i) {
    if (value[i] != '%') {
      decoded.push_back(value[i]);
      continue;
    }
    // Both digits must lie inside the value: in "%4" the index 0 + 2 equals the size 2, so it is
    // refused before reading past the end.
    if (i + 2 >= value.size()) return std::nullopt;
    const int high = hex_value(value[i + 1]);
    const int low = hex_value(value[i + 2]);
    if (high < 0 || low < 0) return std::nullopt;
    // "%2F" gives 2 * 16 + 15 = 47, a slash.
    decoded.push_back(static_cast<char>(high * 16 + low));
    i += 2;
  }
  // Checked on the whole result, because one character may span several escapes.
  if (!is_valid_utf8(decoded)) return std::nullopt;
  return decoded;
}

}  // namespace vorn::bridge
