/*
 * Decodes base64 by gathering four 6-bit values into 24 bits and emitting three bytes, then
 * handles the shorter group that padding leaves. Any character outside the alphabet, whitespace
 * included, rejects the whole text.
 */
#include "bridge/base64.h"

#include <cstdint>

namespace vorn::bridge {

namespace {

int sextet(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

}  // namespace

std::optional<std::string> decode_base64(std::string_view text) {
  if (text.size() % 4 != 0) return std::nullopt;
  // At most two '=' are taken as padding; a third, as in "Z===", reaches the loop and is refused
  // there.
  std::size_t padding = 0;
  while (padding < 2 && padding < text.size() && text[text.size() - 1 - padding] == '=') ++padding;
  std::string bytes;
  bytes.reserve(text.size() / 4 * 3);
  std::uint32_t bits = 0;
  int count = 0;
  for (std::size_t i = 0; i < text.size() - padding; ++i) {
    const int value = sextet(text[i]);
    if (value < 0) return std::nullopt;
    bits = (bits << 6) | static_cast<std::uint32_t>(value);
    if (++count == 4) {
      bytes.push_back(static_cast<char>((bits >> 16) & 0xff));
      bytes.push_back(static_cast<char>((bits >> 8) & 0xff));
      bytes.push_back(static_cast<char>(bits & 0xff));
      bits = 0;
      count = 0;
    }
  }
  // Three characters hold 18 bits: two bytes, with the lowest two bits dropped.
  if (count == 3) {
    bytes.push_back(static_cast<char>((bits >> 10) & 0xff));
    bytes.push_back(static_cast<char>((bits >> 2) & 0xff));
  } else if (count == 2) {
    // Two characters hold 12 bits; "Zg==" gives 25 * 64 + 32 = 1632, and 1632 >> 4 is 102, 'f'.
    bytes.push_back(static_cast<char>((bits >> 4) & 0xff));
  }
  return bytes;
}

}  // namespace vorn::bridge
