// Self-checking contents for the crash-safety test: a document whose last
// line carries the checksum and length of everything before it, and lines
// that carry the checksum of their own payload. A torn write cannot pass.
#pragma once

#include <charconv>
#include <cstdint>
#include <string>
#include <string_view>

#include "store/lecture_generated_text.h"

namespace vorn::testing {

inline constexpr std::string_view kSumPrefix = "sum ";

// A document of roughly `bytes` bytes for writer round `round`, write `n`.
inline std::string crash_document(int round, long n, std::size_t bytes) {
  std::string text;
  const std::string tag = "round " + std::to_string(round) + " write " + std::to_string(n);
  for (int line = 0; text.size() < bytes; ++line) {
    text += tag + " line " + std::to_string(line) + " ";
    text.append(static_cast<std::size_t>(line % 61), static_cast<char>('a' + line % 26));
    text += '\n';
  }
  return text + std::string(kSumPrefix) + hex16(fnv1a64(text)) + " " + std::to_string(text.size()) +
         "\n";
}

inline bool is_whole_document(std::string_view text) {
  if (!text.ends_with('\n')) return false;
  const std::size_t last = text.rfind('\n', text.size() - 2);
  const std::size_t body_end = last == std::string_view::npos ? 0 : last + 1;
  const std::string_view sum_line = text.substr(body_end, text.size() - body_end - 1);
  const std::string_view body = text.substr(0, body_end);
  return sum_line ==
         std::string(kSumPrefix) + hex16(fnv1a64(body)) + " " + std::to_string(body.size());
}

// One appended line: {"tag":"...","pad":"...","sum":"<16 hex>"}.
inline std::string crash_line(int round, long n) {
  const std::string tag = std::to_string(round) + "-" + std::to_string(n);
  const std::string pad(static_cast<std::size_t>(n % 97), 'p');
  return R"({"tag":")" + tag + R"(","pad":")" + pad + R"(","sum":")" +
         hex16(fnv1a64(tag + "|" + pad)) + R"("})";
}

inline bool is_whole_line(std::string_view line) {
  constexpr std::string_view kTag = R"({"tag":")";
  constexpr std::string_view kPad = R"(","pad":")";
  constexpr std::string_view kSum = R"(","sum":")";
  if (!line.starts_with(kTag) || !line.ends_with("\"}")) return false;
  const std::size_t pad_at = line.find(kPad);
  const std::size_t sum_at = line.find(kSum);
  if (pad_at == std::string_view::npos || sum_at == std::string_view::npos || sum_at < pad_at) {
    return false;
  }
  const std::string_view tag = line.substr(kTag.size(), pad_at - kTag.size());
  const std::string_view pad = line.substr(pad_at + kPad.size(), sum_at - pad_at - kPad.size());
  const std::string_view sum = line.substr(sum_at + kSum.size(), 16);
  return sum_at + kSum.size() + 16 + 2 == line.size() &&
         sum == hex16(fnv1a64(std::string(tag) + "|" + std::string(pad)));
}

}  // namespace vorn::testing
